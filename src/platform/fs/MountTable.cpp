/*
 * Turns the kernel's mountinfo text into a list of mounts, kept in the order of the text, and
 * answers questions about it. load reads the text and hands it to parse, which splits each line
 * into fields before it undoes the octal escapes. find picks the mount that holds a path, and
 * isOnNetwork resolves links first and then judges the type of the mount found. No method changes
 * a table once it is built, so it shows the mounts as they were when the text was read. The
 * optical and removable checks take a single entry and need no table.
 */
#include "platform/fs/MountTable.h"

#include <climits>
#include <cstdlib>

#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace platform::fs {

namespace {

// Takes a backslash with three octal digits as one byte: \040 gives (0 << 6) | (4 << 3) | 0 = 32,
// a space. A backslash without three such digits is kept as it stands. Must run after the line is
// split, or a space in a path would cut the field in two.
std::string unescape(std::string_view field) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

} // namespace

MountTable MountTable::load() {
    std::string text;
    // A failed read gives a table without entries: find then returns null and isOnNetwork false
    // for every path.
    if (FAILED(readFile(u"/proc/self/mountinfo", text, 16u << 20))) return MountTable();
    return parse(text);
}

MountTable MountTable::parse(std::string_view mountinfo) {
    std::vector<MountEntry> entries;
    std::size_t pos = 0;
    while (pos < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', pos);
        if (end == std::string_view::npos) end = mountinfo.size();
        std::string_view line = mountinfo.substr(pos, end - pos);
        pos = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::vector<std::string_view> f = fields(line);
        std::size_t dash = 0;
        // Fields 0 to 5 are fixed and optional ones may follow, so the lone dash is sought from 6
        // on. In "36 35 98:0 / /mnt rw shared:1 - ext4 /dev/sda1 rw" it is f[7], the type f[8] and
        // the source f[9]. A dash left at 0 means none was found, and the line is skipped.
        for (std::size_t i = 6; i < f.size(); ++i)
            if (f[i] == "-") {
                dash = i;
                break;
            }
        if (f.size() < 5 || dash == 0 || dash + 1 >= f.size()) continue;
        std::string point = unescape(f[4]);
        if (point.empty() || point[0] != '/') continue;
        MountEntry e;
        e.mountPoint = path::trimTrailing(fromUtf8(point));
        e.fsType = unescape(f[dash + 1]);
        e.source = dash + 2 < f.size() ? unescape(f[dash + 2]) : std::string();
        entries.push_back(std::move(e));
    }
    return MountTable(std::move(entries));
}

bool MountTable::isOnNetwork(std::u16string_view path) const {
    std::u16string real;
    if (FAILED(resolvePath(path, real))) real = std::u16string(path);
    const MountEntry* mount = find(real);
    return mount && isNetworkFileSystem(mount->fsType);
}

const MountEntry* MountTable::find(std::u16string_view path) const {
    if (path.empty() || path[0] != u'/') return nullptr;
    std::u16string p = path::trimTrailing(path);
    const MountEntry* best = nullptr;
    for (const MountEntry& e : entries_) {
        if (!path::isInside(p, e.mountPoint)) continue;
        // Every mount point that matches lies on the way down to p, so the longest is the deepest.
        // With >= a later mount on the same point wins, as it covers the earlier one.
        if (!best || e.mountPoint.size() >= best->mountPoint.size()) best = &e;
    }
    return best;
}

const MountEntry* MountTable::atMountPoint(std::u16string_view path) const {
    std::u16string p = path::trimTrailing(path);
    const MountEntry* found = nullptr;
    // Runs to the end without a break, so the last mount on a point wins, as in find.
    for (const MountEntry& e : entries_)
        if (e.mountPoint == p) found = &e;
    return found;
}

bool isNetworkFileSystem(std::string_view fsType) {
    static const char* kTypes[] = {"nfs",  "nfs4",    "cifs",     "smb3",  "smbfs", "ncpfs",  "afs",
                                   "9p",   "ceph",    "glusterfs", "lustre", "davfs", "coda", "ocfs2"};
    for (const char* t : kTypes)
        if (fsType == t) return true;
    static const char* kFuse[] = {"fuse.sshfs", "fuse.davfs2", "fuse.rclone", "fuse.s3fs", "fuse.glusterfs",
                                  "fuse.smbnetfs", "fuse.gvfsd-fuse", "fuse.curlftpfs"};
    // Compared whole: plain "fuse" or a helper that is not in the list does not count as network.
    for (const char* t : kFuse)
        if (fsType == t) return true;
    return false;
}

bool isOpticalMount(const MountEntry& entry) {
    return entry.fsType == "iso9660" || entry.fsType == "udf" || startsWith(entry.source, "/dev/sr") ||
           startsWith(entry.source, "/dev/cdrom");
}

bool isRemovableMount(const MountEntry& entry) {
    std::u16string mediaA = u"/media", mediaB = u"/run/media";
    if ((path::isInside(entry.mountPoint, mediaA) && entry.mountPoint != mediaA) ||
        (path::isInside(entry.mountPoint, mediaB) && entry.mountPoint != mediaB))
        return true;
    if (!startsWith(entry.source, "/dev/")) return false;
    char real[PATH_MAX];
    // The source may be a link, while /sys/class/block goes by the device's own name, so the link
    // is resolved before the name is cut off.
    if (!::realpath(entry.source.c_str(), real)) return false;
    std::string dev = real;
    std::string name = dev.substr(dev.rfind('/') + 1);
    char sys[PATH_MAX];
    if (!::realpath(("/sys/class/block/" + name).c_str(), sys)) return false;
    // A partition's folder lies inside its disk's folder, which has the flag.
    std::string folder = sys;
    for (int level = 0; level < 2; ++level) {
        std::string flag;
        // The first flag that can be read decides. For sdb1 the partition's folder has none, so
        // the second round reads the one of sdb.
        if (SUCCEEDED(readFile(fromUtf8(folder + "/removable"), flag, 16))) return !flag.empty() && flag[0] == '1';
        folder = folder.substr(0, folder.rfind('/'));
    }
    return false;
}

} // namespace platform::fs
