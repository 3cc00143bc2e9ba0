#pragma once
// What the file system says about one entry: kind, size and times.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"

namespace platform::fs {

enum class EntryType : std::uint8_t { File, Folder, Other };

struct FileInfo {
    EntryType type = EntryType::File;   // of the link's target when the entry is a link
    bool isLink = false;
    bool dangling = false;              // a link whose target cannot be found
    std::uint32_t mode = 0;             // permission bits (the target's for a link)
    std::uint64_t size = 0;             // 0 for a folder and a dangling link
    std::uint64_t creationTime = 0;     // 100-ns ticks since 1601 (FileTime.h)
    std::uint64_t lastAccessTime = 0;
    std::uint64_t lastWriteTime = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t changeTime = 0;       // of the inode (data, mode, links, names), 100-ns ticks
    std::uint32_t group = 0;            // the owning group (the target's for a link)
};

// Links are followed; a dangling link is reported as a file with `dangling` set. A missing
// entry gives 0x80070002, or 0x80070003 when its folder is missing too.
HRESULT getInfo(std::u16string_view path, FileInfo& info);
// True when an entry stands at the path (a dangling link counts).
bool exists(std::u16string_view path);
// True when the path is a folder or a link to one.
bool isFolder(std::u16string_view path);
// The absolute path with every link resolved and no "." or ".." left, for an existing entry;
// the system error otherwise.
HRESULT resolvePath(std::u16string_view path, std::u16string& out);

class RootFolder;
// The same look below a root (RootFolder.h): folders on the way without links; a link at the
// last step is looked through, as getInfo does.
HRESULT getInfo(const RootFolder& root, std::u16string_view rel, FileInfo& info);

} // namespace platform::fs
