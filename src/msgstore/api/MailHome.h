#pragma once
// Where the message-store service keeps its files: the mail home holds the profiles file, one
// database per profile and the components file. $DUVA_MAIL_HOME (absolute) overrides the
// default $XDG_DATA_HOME/DuvaMsgStore.
#include <functional>
#include <string>
#include <vector>

#include "platform/error/HResult.h"

namespace msgstore {

// UTF-8 path without a trailing separator; empty when no home can be found.
std::string mailHome();

struct ProfileList {
    std::vector<std::u16string> names;
    std::u16string defaultName;  // empty: no default profile
};

// A profile name: 1 to 64 characters, no separators or control characters, not starting with a dot.
bool isValidProfileName(std::u16string_view name);
// The database of a profile.
std::string profileDbPath(std::u16string_view name);
// Reads the profiles file; a missing file gives an empty list.
ProfileList readProfiles();
// Reads, changes and writes the profiles file under its lock (temp file and rename).
HRESULT updateProfiles(const std::function<HRESULT(ProfileList&)>& change);

} // namespace msgstore
