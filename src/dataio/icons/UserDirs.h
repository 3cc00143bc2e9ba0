#pragma once
// The XDG user folders (Desktop, Documents, ...) as ~/.config/user-dirs.dirs names them, with
// the icon each one shows.
#include <string>
#include <string_view>
#include <vector>

namespace dataio::icons {

struct UserDir {
    std::u16string path;   // absolute, no trailing separator
    std::u16string icon;   // "user-desktop", "folder-documents", ...
};

// Reads the file's text: lines XDG_<NAME>_DIR="$HOME/..." or "/absolute". Unknown names,
// relative values and entries equal to the home folder (a disabled folder) are left out.
std::vector<UserDir> parseUserDirs(std::string_view text, std::u16string_view home);

} // namespace dataio::icons
