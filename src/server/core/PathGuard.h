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
// The resolution takes one name at a time, from the folder the names before it reached, so
// its cost grows with the path's length and no faster. A path the file system could not take
// (PATH_MAX bytes or more, or a name longer than NAME_MAX) is refused before any look-up with
// ERROR_FILENAME_EXCED_RANGE (0x800700CE).
//
// What is checked is the path at the moment of the check. What acts on it afterwards acts below
// the root the guard found (GuardedPath), through the file layer's root folders: every folder on
// the way is resolved again when the operation acts, without following a link, so a folder
// swapped for a link afterwards takes it nowhere.
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/fs/RootFolder.h"
#include "platform/handle/UniqueFd.h"

enum class PathUse {
    Read,    // the path may be a root itself or lie below one
    Write,   // the path must lie strictly below a root
};

// The resolved form of an absolute path; E_ACCESSDENIED for an empty or relative path, one
// holding a NUL, or one whose part that does not exist is not plain names; 0x800700CE for one
// too long (as is, or resolved).
HRESULT resolveServerPath(std::u16string_view path, std::u16string& resolved);

// Where a path the guard let through leads: the allowed root it lies in and the rest below it.
struct GuardedPath {
    std::u16string root;       // resolved
    std::u16string relative;   // '/'-separated plain names; empty for the root itself
    // The resolved path.
    std::u16string full() const;
};

// The path when it lies in one of the roots (roots that cannot be resolved count for nothing);
// otherwise E_ACCESSDENIED, or 0x800700CE for a path too long. The root that holds it most closely is the one given.
HRESULT guardPath(std::u16string_view path, const std::vector<std::u16string>& roots, PathUse use,
                  GuardedPath& guarded);
// The same, giving the resolved path only.
HRESULT guardPath(std::u16string_view path, const std::vector<std::u16string>& roots, PathUse use,
                  std::u16string& resolved);

// The root folder to act below and the path below it: the guarded root and the relative path;
// for the root itself, its parent and its name.
HRESULT openGuardedRoot(const GuardedPath& path, platform::fs::RootFolder& root, std::u16string& rel);

// Opens the folder that holds the path's last name below its root (each folder on the way a
// real folder now: E_ACCESSDENIED for a link, 0x80070003 for a missing one) and gives that
// name. The root itself has no such folder: E_ACCESSDENIED.
HRESULT openGuardedParent(const GuardedPath& path, platform::UniqueFd& folder, std::u16string& name);
