#pragma once
// The mount table (/proc/self/mountinfo): which file system holds a path and what kind it is.
#include <string>
#include <string_view>
#include <vector>

namespace platform::fs {

struct MountEntry {
    std::u16string mountPoint;   // absolute, no trailing separator ("/" for the root)
    std::string fsType;          // "ext4", "nfs4", "fuse.sshfs", ...
    std::string source;          // "/dev/sda1", "server:/export", ...
};

class MountTable {
public:
    MountTable() = default;
    explicit MountTable(std::vector<MountEntry> entries) : entries_(std::move(entries)) {}

    // The running system's table; empty when it cannot be read.
    static MountTable load();
    // Reads mountinfo text (one mount a line; octal escapes such as \040 in paths).
    static MountTable parse(std::string_view mountinfo);

    // The mount holding `path` (the longest mount point it lies in, by whole components; of
    // two mounts on one point the later one), or null for a relative path or an empty table.
    const MountEntry* find(std::u16string_view path) const;
    // Whether folder `path`, its links resolved (as written when it cannot be resolved), lies on
    // a network file system.
    bool isOnNetwork(std::u16string_view path) const;
    // The mount whose mount point is exactly `path`, or null.
    const MountEntry* atMountPoint(std::u16string_view path) const;
    const std::vector<MountEntry>& entries() const { return entries_; }

private:
    std::vector<MountEntry> entries_;
};

// nfs, cifs, smb, sshfs, webdav and the other file systems whose data lies on another PC.
bool isNetworkFileSystem(std::string_view fsType);
// CD and DVD file systems, or a source on an optical drive (/dev/sr*).
bool isOpticalMount(const MountEntry& entry);
// A block device the kernel marks removable (USB sticks, card readers), or a mount point
// under /media or /run/media where desktops mount such media.
bool isRemovableMount(const MountEntry& entry);

} // namespace platform::fs
