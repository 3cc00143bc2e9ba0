/*
 * Makes, fills and removes a private folder with numbered sub-folders, where files wait before
 * they are moved elsewhere. create works in a fixed order: make the folder, mark it, lock it,
 * check that the name still leads to it, add the lanes, and only then store it in the object, so a
 * failed create leaves the object empty. Files are then made and removed relative to the open
 * descriptor. remove deletes the tree while the lock is still held, and closes the descriptors
 * after that.
 */
#include "platform/fs/StagingFolder.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "platform/fs/Internal.h"
#include "platform/fs/Rename.h"

namespace platform::fs {

namespace {

constexpr int kNameAttempts = 100;

} // namespace

namespace detail {

namespace {

// The names in the folder, but "." and "..".
std::vector<std::string> namesIn(int folderFd) {
    std::vector<std::string> names;
    // Opened anew, so the read position belongs to this call and folderFd stays open for the
    // caller. The names are gathered first, so no entry is removed while readdir is still walking.
    // A folder that cannot be read gives an empty list.
    UniqueFd listing(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.valid()) return names;
    DIR* dir = ::fdopendir(listing.get());
    if (!dir) return names;
    // fdopendir has taken the descriptor over and closedir will close it; kept here as well, it
    // would be closed twice.
    listing.release();
    while (dirent* e = ::readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(dir);
    return names;
}

} // namespace

bool removeStagingFolder(int parentFd, const std::string& name, int folderFd) {
    // Only what a writer puts there: lanes of files (or links, never followed).
    for (const std::string& n : namesIn(folderFd)) {
        // Linux answers EISDIR for a folder, so only that goes on to the lane case. An entry that
        // fails otherwise stays, and the last unlinkat then fails because the folder is not empty.
        if (::unlinkat(folderFd, n.c_str(), 0) == 0 || errno != EISDIR) continue;
        UniqueFd lane(::openat(folderFd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!lane.valid()) continue;
        for (const std::string& f : namesIn(lane.get())) ::unlinkat(lane.get(), f.c_str(), 0);
        ::unlinkat(folderFd, n.c_str(), AT_REMOVEDIR);
    }
    return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace detail

StagingFolder::~StagingFolder() { remove(); }

int StagingFolder::create(int rootFd) {
    remove();
    // A descriptor of its own, so remove can still reach the parent after the caller has closed
    // rootFd.
    UniqueFd root(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (!root.valid()) return errno;
    for (int attempt = 0;; ++attempt) {
        std::string name = detail::tempName();
        if (::mkdirat(root.get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST && attempt < kNameAttempts) continue;
            return errno;
        }
        UniqueFd folder(::openat(root.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) {
            // A cleaner took it for a leftover and removed it already: make another.
            if (errno == ENOENT && attempt < kNameAttempts) continue;
            return errno;
        }
        if (int err = detail::markTemp(folder.get(), name)) {
            detail::removeStagingFolder(root.get(), name, folder.get());
            return err;
        }
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
            // A cleaner holds it and will remove it. A file system without locks leaves the
            // folder unlocked, and a cleaner there can never take it for a leftover.
            if (errno == EWOULDBLOCK && attempt < kNameAttempts) continue;
            if (errno != ENOLCK && errno != EOPNOTSUPP && errno != EBADF) return errno;
        }
        // A cleaner that held it before us may have removed it meanwhile.
        struct statx there{}, mine{};
        if (detail::statAt(root.get(), name.c_str(), false, there) != 0 || detail::statFd(folder.get(), mine) != 0 ||
            there.stx_ino != mine.stx_ino) {
            if (attempt < kNameAttempts) continue;
            return ENOENT;
        }
        for (unsigned lane = 0; lane < kLanes; ++lane) {
            const std::string laneName = std::to_string(lane);
            if (::mkdirat(folder.get(), laneName.c_str(), 0700) != 0 && errno != EEXIST) {
                const int err = errno;
                detail::removeStagingFolder(root.get(), name, folder.get());
                return err;
            }
        }
        root_ = std::move(root);
        folder_ = std::move(folder);
        name_ = std::move(name);
        // Major number in the upper half, minor in the lower: 8 and 1 give 0x800000001.
        device_ = (static_cast<std::uint64_t>(mine.stx_dev_major) << 32) | mine.stx_dev_minor;
        return 0;
    }
}

int StagingFolder::createFile(unsigned lane, unsigned mode, std::string& name, UniqueFd& file) {
    // One atomic counter serves all lanes, so threads never draw the same number: lane 10 with n
    // 31 gives "2/1f", as 10 % 8 is 2 and 31 is 1f in hex.
    const std::uint64_t n = next_.fetch_add(1);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%x/%llx", lane % kLanes, static_cast<unsigned long long>(n));
    file.reset(::openat(folder_.get(), buf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.valid()) return errno;
    name = buf;
    return 0;
}

void StagingFolder::removeFile(const std::string& name) {
    if (folder_.valid()) ::unlinkat(folder_.get(), name.c_str(), 0);
}

void StagingFolder::remove() {
    if (folder_.valid() && root_.valid()) detail::removeStagingFolder(root_.get(), name_, folder_.get());
    folder_.reset();
    root_.reset();
    name_.clear();
    next_.store(0);
}

} // namespace platform::fs
