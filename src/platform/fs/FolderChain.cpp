#include "platform/fs/FolderChain.h"

#include <cerrno>
#include <fcntl.h>

#include "platform/fs/Resolve.h"

namespace platform::fs {

int FolderChain::reopen(std::size_t level, UniqueFd& out) {
    const std::size_t from = level > kKeptLevels ? kKeptLevels : 0;
    const int start = from == 0 ? base_ : kept_[from - 1].get();
    return detail::openFolderBelow(start, names_.data() + from, level - from, detail::kReadFolder, out);
}

int FolderChain::at(std::size_t level) {
    if (level == 0) return base_;
    if (level <= kKeptLevels) return kept_[level - 1].get();
    return -1;
}

int FolderChain::enter(const std::string& name) {
    const int here = current();
    if (here < 0) return errno;
    UniqueFd child(::openat(here, name.c_str(), detail::kReadFolder | O_NOFOLLOW));
    if (!child.valid()) return errno;
    names_.push_back(name);
    deepParent_.reset();
    if (names_.size() <= kKeptLevels) {
        kept_.push_back(std::move(child));
    } else {
        deep_ = std::move(child);
    }
    return 0;
}

void FolderChain::leave() {
    if (names_.empty()) return;
    if (names_.size() <= kKeptLevels) kept_.pop_back();
    names_.pop_back();
    deep_.reset();
    deepParent_.reset();
}

int FolderChain::current() {
    const std::size_t level = names_.size();
    if (level <= kKeptLevels) return at(level);
    if (!deep_.valid()) {
        if (int err = reopen(level, deep_)) {
            errno = err;
            return -1;
        }
    }
    return deep_.get();
}

int FolderChain::parent() {
    const std::size_t level = names_.size();
    if (level == 0) {
        errno = ENOENT;
        return -1;
    }
    if (level - 1 <= kKeptLevels) return at(level - 1);
    if (!deepParent_.valid() || deepParentLevel_ != level - 1) {
        if (int err = reopen(level - 1, deepParent_)) {
            errno = err;
            return -1;
        }
        deepParentLevel_ = level - 1;
    }
    return deepParent_.get();
}

} // namespace platform::fs
