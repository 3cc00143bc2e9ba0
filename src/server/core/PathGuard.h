#pragma once
// The one rule by which the sharing server decides whether a path that a client names may be
// touched. Every handler, request 80 and the lock table go through it.
//
// A path is resolved as realpath would resolve it: the longest prefix that exists, with every
// link in it followed, then the rest as plain names (no ".", "..", or link that cannot be
// followed, such as a dangling one). The result is compared with each allowed root, resolved
// the same way, by whole components and exactly, as the file system compares names. A write
// or delete needs a path strictly below a root, so no request removes a root itself.
//
// What is checked is the path at the moment of the check; the raw exchange also opens the
// folder it writes into or reads from without following any link on the way
// (openResolvedParent), so a folder swapped for a link afterwards takes it nowhere.
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/handle/UniqueFd.h"

enum class PathUse {
    Read,    // the path may be a root itself or lie below one
    Write,   // the path must lie strictly below a root
};

// The resolved form of an absolute path; E_ACCESSDENIED for an empty or relative path, one
// holding a NUL, or one whose part that does not exist is not plain names.
HRESULT resolveServerPath(std::u16string_view path, std::u16string& resolved);

// The resolved path when it lies in one of the roots (roots that cannot be resolved count for
// nothing); otherwise E_ACCESSDENIED.
HRESULT guardPath(std::u16string_view path, const std::vector<std::u16string>& roots, PathUse use,
                  std::u16string& resolved);

// Opens the folder of a resolved path from "/" down, refusing a link at every step (the
// E_ACCESSDENIED of a path that changed since it was checked; a folder that is not there is
// 0x80070003), and gives the last name.
HRESULT openResolvedParent(const std::u16string& resolved, platform::UniqueFd& folder, std::u16string& name);
