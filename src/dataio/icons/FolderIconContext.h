#pragma once
// What the icon lookup needs to know about the system: the mount table, the home folder and
// the user folders. Made once per listing; tests make their own.
#include <functional>
#include <string>
#include <vector>

#include "platform/fs/MountTable.h"
#include "dataio/icons/UserDirs.h"

namespace dataio::icons {

struct FolderIconContext {
    platform::fs::MountTable mounts;
    std::u16string home;
    std::vector<UserDir> userDirs;
    std::function<bool(const platform::fs::MountEntry&)> isRemovable = platform::fs::isRemovableMount;

    // The running system: /proc/self/mountinfo, $HOME, $XDG_CONFIG_HOME/user-dirs.dirs.
    static FolderIconContext fromSystem();
};

} // namespace dataio::icons
