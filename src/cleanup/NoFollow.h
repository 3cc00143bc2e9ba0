#pragma once
// Walking and removing below a folder without ever following a symbolic link: a link found on
// the way stops the walk, a link inside a removed tree is removed itself, its target untouched.
#include <string>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/handle/UniqueFd.h"

using FolderFd = platform::UniqueFd;

// Opens `anchor` (links in it are the administrator's and are followed), then each of `names`
// below it as a folder, refusing links. 0 or the errno of the failing step (ELOOP or ENOTDIR
// for a link or a file on the way, ENOENT when something is missing).
int openFolderBelow(const std::string& anchor, const std::vector<std::string>& names, FolderFd& out);

// Removes the entry `name` of the folder `dir`, with everything below it when it is a folder.
// An entry that is not there counts as removed. Keeps going past entries it cannot remove;
// returns 0 or the errno of the first failure, with the path (below `where`) of what was left
// in `failed`.
int removeTreeAt(int dir, const std::string& name, const std::string& where, std::string& failed);
