#pragma once
// A folder of copies written ahead: one per target root and run, made in the root under a temp
// name and marked as ours (TempFile.h), so listings never show it. The writer holds an flock on the folder for as
// long as it uses it; the files inside need no locks of their own, and nothing is held open per
// file. They go into a few lanes (sub-folders), so that threads writing files, and the renames
// out of another lane, do not wait for each other's hold on one folder. A staging folder nobody
// holds belongs to a writer that is gone: removeStaleTemps empties and removes it (a folder of
// such a name that is not marked as ours is a user's, and stays).
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/handle/UniqueFd.h"

namespace platform::fs {

class StagingFolder {
public:
    StagingFolder() = default;
    // Removes what is left inside and the folder itself.
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // A new, locked staging folder in the folder `rootFd`. 0 or the errno.
    int create(int rootFd);
    bool valid() const { return folder_.valid(); }
    int fd() const { return folder_.get(); }
    std::uint64_t device() const { return device_; }

    static constexpr unsigned kLanes = 8;
    // A new file in the lane (taken modulo kLanes), open for writing, with `mode` (less the
    // umask); `name` its path below the staging folder. 0 or the errno. Safe from several
    // threads at once.
    int createFile(unsigned lane, unsigned mode, std::string& name, UniqueFd& file);
    void removeFile(const std::string& name);
    // Empties and removes the folder and lets its lock go.
    void remove();

private:
    UniqueFd root_;
    UniqueFd folder_;   // holds the lock
    std::string name_;
    std::uint64_t device_ = 0;
    std::atomic<std::uint64_t> next_{0};   // the next file's number
};

namespace detail {
// Empties the staging folder `name` of `parentFd`, open as `folderFd` (locked by the caller),
// its lanes included, and removes it. True when it went; a folder it holds deeper than a lane
// is not ours, and keeps it.
bool removeStagingFolder(int parentFd, const std::string& name, int folderFd);
} // namespace detail

} // namespace platform::fs
