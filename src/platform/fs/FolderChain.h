#pragma once
// The folders from a starting folder down to the one a tree walk is in, as descriptors. Each
// folder is entered through its parent's descriptor without following a link, so a walk never
// leaves the tree it started in. A walk of any depth holds few descriptors: those of the first
// kKeptLevels levels and of every kStride-th level below them, the current folder's and, while
// it is asked for, its parent's. A folder that is needed again and was let go (to go on with
// its next entry, or to remove it) is resolved again, link-free, from the nearest kept level
// above it: at most kStride steps.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/handle/UniqueFd.h"

namespace platform::fs {

class FolderChain {
public:
    static constexpr std::size_t kKeptLevels = 64;
    static constexpr std::size_t kStride = 64;

    // `base` is the folder the walk starts in (not owned; it must stay open).
    explicit FolderChain(int base) : base_(base) {}

    // Enters the folder `name` of the current folder (opened for reading). 0, or the errno:
    // ELOOP or ENOTDIR when it is a link or no folder (now), ENOENT when it is gone.
    int enter(const std::string& name);
    // Opens the folder `name` of the current folder as enter would, without entering it: for a
    // walk that hands the folder to another. 0 or the errno, as enter.
    int openChild(const std::string& name, UniqueFd& out);
    // Back to the parent folder.
    void leave();
    // The descriptor of the current folder (the base at depth 0); -1 with errno set when it
    // could not be opened again.
    int current();
    // The descriptor of the current folder's parent (-1 with errno set at depth 0, or when it
    // could not be opened again).
    int parent();
    std::size_t depth() const { return names_.size(); }
    // The names from the base down to the current folder.
    const std::vector<std::string>& names() const { return names_; }

private:
    static bool kept(std::size_t level) { return level <= kKeptLevels || level % kStride == 0; }
    // The descriptor of `level` when it is open, else -1.
    int at(std::size_t level) const;
    // Opens `level` again below the nearest open level above it.
    int reopen(std::size_t level, UniqueFd& out);

    int base_;
    std::vector<std::string> names_;
    std::vector<UniqueFd> fds_;    // fds_[i]: level i + 1, open for kept levels and the current one
    UniqueFd parent_;              // the current folder's parent when it was opened again
    std::size_t parentLevel_ = 0;
};

} // namespace platform::fs
