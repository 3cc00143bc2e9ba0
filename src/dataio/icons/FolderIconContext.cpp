/*
 * Takes the snapshot that the folder icon choice works from: mounts, home folder and XDG user
 * folders.
 */
#include "dataio/icons/FolderIconContext.h"

#include "platform/folders/KnownFolders.h"
#include "platform/fs/FileOps.h"
#include "platform/text/Utf.h"

namespace dataio::icons {

FolderIconContext FolderIconContext::fromSystem() {
    FolderIconContext c;
    c.mounts = platform::fs::MountTable::load();
    c.home = platform::fromUtf8(platform::homeFolder());
    std::string config = platform::configFolder();
    std::string text;
    // The user folders are optional: without a config folder or a readable list they are not
    // filled in, and the rest still serves.
    if (!config.empty() && SUCCEEDED(platform::fs::readFile(platform::fromUtf8(config + "/user-dirs.dirs"), text, 1u << 16)))
        c.userDirs = parseUserDirs(text, c.home);
    return c;
}

} // namespace dataio::icons
