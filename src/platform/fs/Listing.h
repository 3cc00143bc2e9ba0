#pragma once
// One level of a folder, as the directory holds it.
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/fs/FileInfo.h"

namespace platform::fs {

struct DirEntry {
    std::u16string name;
    EntryType type = EntryType::File;   // a link's target type; a dangling link is a file
    bool isLink = false;
};

// An entry together with one look at it.
struct DirEntryInfo : DirEntry {
    // What getInfo on the entry's path gives: the failure, or S_OK with `info` filled.
    HRESULT status = S_OK;
    FileInfo info;
};

// Appends the folder's entries (without "." and "..") in the order the file system gives
// them. All or nothing: any failure, for the folder or for one entry, fails the call and
// leaves `out` as it was. A missing folder, or a file in its place, gives 0x80070003.
HRESULT listFolder(std::u16string_view folder, std::vector<DirEntry>& out);
// The same entries, each looked at once (links as getInfo follows them). An entry whose kind
// the directory told keeps the failure of that look in its `status`; the call itself fails
// as listFolder does.
HRESULT listFolderInfo(std::u16string_view folder, std::vector<DirEntryInfo>& out);

} // namespace platform::fs
