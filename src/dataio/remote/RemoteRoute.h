#pragma once
// How the remote-capable data access takes a path apart: the host and the path on that PC.
#include <string>

#include "common/records/SyncItem.h"

namespace remote_route {

// "\\host\rest" -> host and rest; the rest may be empty ("\\host\" names the server itself).
// False for a path that is not remote or has no host followed by a backslash.
bool split(const std::u16string& path, std::u16string& host, std::u16string& rest);

// A copy of the item whose full path is the path on the server.
_DUVA_SYNC_ITEM onServer(const _DUVA_SYNC_ITEM& item, const std::u16string& rest);

// "\\" + host + "\" + path: a path on the server as the client names it.
std::u16string remoteForm(const std::u16string& host, const std::u16string& path);

// The name a copy with the copy-rename flag takes when its target is taken: " (n)" before the
// last '.' of the file name when it has an extension ("report (2).txt"), else at the end
// ("README (2)", "a (2)").
std::u16string numberedName(const std::u16string& target, unsigned number);

} // namespace remote_route
