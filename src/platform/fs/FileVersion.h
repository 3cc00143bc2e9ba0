#pragma once
// One state of a file: which file it is (device and inode), its size, and its last-write and
// change times (any write, and any change of its attributes, moves the change time on). What
// a copy or a transfer read is one state of its source only when the state it had once opened
// is the state it has once read to its end, under the same name.
#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace platform::fs {

struct FileVersion {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t writeSec = 0;
    std::uint32_t writeNsec = 0;
    std::int64_t changeSec = 0;
    std::uint32_t changeNsec = 0;

    // The same file, whatever its state.
    bool sameFile(const FileVersion& other) const { return device == other.device && inode == other.inode; }
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

FileVersion versionFrom(const struct statx& st);
// The state of an open file. 0 or the errno.
int versionOf(int fd, FileVersion& out);
// The state of the entry `name` of a folder (through a link at that step when `follow`).
int versionAt(int folderFd, const std::string& name, bool follow, FileVersion& out);

} // namespace platform::fs
