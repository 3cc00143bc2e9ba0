#pragma once
// Where things live on Linux: the program's own folder, the per-user data, configuration and
// runtime folders. All paths are UTF-8, absolute, without a trailing separator.
#include <string>
#include <sys/types.h>

namespace platform {

// The running program's own path (from /proc/self/exe); empty when it cannot be read.
std::string programPath();
// The folder of the running program; empty when it cannot be read.
std::string programFolder();
// The home folder: $HOME, else the passwd entry.
std::string homeFolder();
// The local application-data folder: $XDG_DATA_HOME when absolute, else ~/.local/share.
// Empty when neither can be found.
std::string localAppDataFolder();
// The same for another account, from its home folder (their environment is not ours to read).
std::string localAppDataFolderFor(const std::string& home);
// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::string configFolder();
// The per-user runtime folder: $XDG_RUNTIME_DIR when absolute and ours, else
// /tmp/BRIMVALE-<uid>, created 0700 and checked to be ours and not a link. Empty on failure.
std::string runtimeFolder();

// Creates `path` and every missing parent with `mode`. 0 on success (also when it already
// is a folder), else the errno of the failing step (ENOTDIR when a file stands in the way).
int createFolderTree(const std::string& path, mode_t mode);

} // namespace platform
