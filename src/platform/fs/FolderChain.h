#pragma once
// The folders from a starting folder down to the one a tree walk is in, as descriptors. Each
// folder is entered through its parent's descriptor without following a link, so a walk never
// leaves the tree it started in. A walk of any depth (up to kMaxFolderDepth) holds at most
// kKeptLevels + 1 descriptors: a folder deeper than that which is needed again (to go on with
// its next entry, or to remove it) is resolved again from the deepest kept one, link-free.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/handle/UniqueFd.h"

namespace platform::fs {

class FolderChain {
public:
    static constexpr std::size_t kKeptLevels = 64;

    // `base` is the folder the walk starts in (not owned; it must stay open).
    explicit FolderChain(int base) : base_(base) {}

    // Enters the folder `name` of the current folder (opened for reading). 0, or the errno:
    // ELOOP or ENOTDIR when it is a link or no folder (now), ENOENT when it is gone.
    int enter(const std::string& name);
    // Back to the parent folder.
    void leave();
    // The descriptor of the current folder (the base at depth 0); -1 with errno set when it
    // could not be opened again.
    int current();
    // The descriptor of the current folder's parent (the current one at depth 0 has none: -1).
    int parent();
    std::size_t depth() const { return names_.size(); }
    // The names from the base down to the current folder.
    const std::vector<std::string>& names() const { return names_; }

private:
    // Opens level `level` (1-based) again below the deepest kept level above it.
    int reopen(std::size_t level, UniqueFd& out);
    int at(std::size_t level);

    int base_;
    std::vector<std::string> names_;
    std::vector<UniqueFd> kept_;   // kept_[i]: level i + 1, for the first kKeptLevels levels
    UniqueFd deep_;                // the current level when it is deeper than those
    UniqueFd deepParent_;          // its parent, opened again when asked for
    std::size_t deepParentLevel_ = 0;
};

} // namespace platform::fs
