#pragma once
// Where each account keeps its registry hive and the product's restore points, found from the
// account's real home folder. A place is an anchor (the home, taken as the account database
// gives it) and the names below it, which are walked without following links.
#include <string>
#include <vector>

#include "cleanup/LocalUsers.h"
#include "cleanup/SweeproEnvironment.h"
#include "platform/error/HResult.h"

struct UserPlace {
    LocalUser user;
    std::string anchor;              // <root><home>
    std::vector<std::string> below;  // names from the anchor to the place itself
    std::string path() const;        // the whole path, for messages and the registry
    std::u16string relative() const; // the names below the anchor, '/'-separated
};

// <home>/.config/BRIMVALE/registry.db of every account; E_FAIL when the accounts cannot be read.
HRESULT getUserHivePaths(const SweeproEnvironment& env, std::vector<UserPlace>& hives);
// <home>/.local/share/BRIMVALE/<product>/2.0/RestorePoint of every account.
HRESULT getUserRestoreFolders(const SweeproEnvironment& env, const std::u16string& product,
                              std::vector<UserPlace>& folders);
