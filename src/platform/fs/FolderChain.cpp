/*
 * Walks a folder tree with two parallel stacks, names and descriptors, closing folders that are
 * not kept and opening them again by name on demand. The level is the number of names, 0 being the
 * base; descriptors handed out by current and parent stay owned by the chain.
 */
#include "platform/fs/FolderChain.h"

#include <cerrno>
#include <fcntl.h>

#include "platform/fs/Resolve.h"

namespace platform::fs {

int FolderChain::at(std::size_t level) const {
    if (level == 0) return base_;
    return fds_[level - 1].valid() ? fds_[level - 1].get() : -1;
}

int FolderChain::reopen(std::size_t level, UniqueFd& out) {
    // Needs a level of at least 1. With level 5 wanted and 2 the deepest open one above it, names
    // 2 to 4 are opened in turn from there.
    std::size_t from = level - 1;
    while (from > 0 && at(from) < 0) --from;
    return detail::openFolderBelow(at(from), names_.data() + from, level - from, detail::kReadFolder, out);
}

int FolderChain::openChild(const std::string& name, UniqueFd& out) {
    const int here = current();
    if (here < 0) return errno;
    const int fd = ::openat(here, name.c_str(), detail::kReadFolder | O_NOFOLLOW);
    if (fd < 0) return errno;
    out.reset(fd);
    return 0;
}

int FolderChain::enter(const std::string& name) {
    UniqueFd child;
    // Opened before anything changes, so a failure leaves the chain where it was.
    if (int err = openChild(name, child)) return err;
    // The folder we leave behind stays open only when it is one of the kept levels.
    if (!names_.empty() && !kept(names_.size())) fds_.back().reset();
    names_.push_back(name);
    fds_.push_back(std::move(child));
    parent_.reset();
    return 0;
}

void FolderChain::leave() {
    if (names_.empty()) return;
    names_.pop_back();
    fds_.pop_back();
    // The parent opened again for the way up is now the current folder.
    if (parent_.valid() && parentLevel_ == names_.size() && !names_.empty()) fds_.back() = std::move(parent_);
    parent_.reset();
}

int FolderChain::current() {
    const std::size_t level = names_.size();
    if (int fd = at(level); fd >= 0) return fd;
    if (int err = reopen(level, fds_[level - 1])) {
        errno = err;
        return -1;
    }
    return fds_[level - 1].get();
}

int FolderChain::parent() {
    const std::size_t level = names_.size();
    if (level == 0) {
        errno = ENOENT;
        return -1;
    }
    if (int fd = at(level - 1); fd >= 0) return fd;
    // Kept between calls, so asking again at the same level opens nothing.
    if (!parent_.valid() || parentLevel_ != level - 1) {
        if (int err = reopen(level - 1, parent_)) {
            errno = err;
            return -1;
        }
        parentLevel_ = level - 1;
    }
    return parent_.get();
}

} // namespace platform::fs
