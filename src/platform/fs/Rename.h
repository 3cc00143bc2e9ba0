#pragma once
// Renaming into place and temp names beside a target. Used inside this folder only.
#include <string>

namespace platform::fs::detail {

// rename(2); without `replace` an existing target fails with EEXIST, atomically where the
// file system can. 0 or the errno.
int renameInto(const std::string& from, const std::string& to, bool replace);
// The same with both names taken relative to the folder `dirfd` (AT_FDCWD: plain paths).
int renameIntoAt(int dirfd, const std::string& from, const std::string& to, bool replace);
// A fresh, unlikely name in the target's folder: "<folder>/.duva-tmp-<random>".
std::string tempNameBeside(const std::string& target);

} // namespace platform::fs::detail
