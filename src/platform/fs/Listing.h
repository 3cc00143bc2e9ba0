#pragma once
// One level of a folder, as the directory holds it. Our own temp files and staging folders
// (TempFile.h) are never listed; a user's entry that only has such a name is.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/fs/FileInfo.h"

namespace platform::fs {

class RootFolder;

struct DirEntry {
    std::u16string name;
    EntryType type = EntryType::File;   // a link's target type; a dangling link is a file
    bool isLink = false;
};

// Whether a listing reads the attribute bits a file keeps stored (system, archive): reading
// them is a second look-up per file. Skipped, a file's attributes hold what its look and name
// tell (read-only, hidden, link); a folder's stored bits are always read.
enum class FileStoredBits { Read, Skip };

// An entry together with one look at it.
struct DirEntryInfo : DirEntry {
    // What getInfo and getAttributes on the entry give: the first failure, or S_OK with `info`
    // and `attributes` filled.
    HRESULT status = S_OK;
    FileInfo info;
    std::uint32_t attributes = 0;
};

// Appends the folder's entries (without "." and "..") in the order the file system gives
// them. All or nothing: any failure, for the folder or for one entry, fails the call and
// leaves `out` as it was. A missing folder, or a file in its place, gives 0x80070003.
HRESULT listFolder(std::u16string_view folder, std::vector<DirEntry>& out);
// The same entries, each looked at once (links as getInfo follows them). An entry whose kind
// the directory told keeps the failure of that look in its `status`; the call itself fails
// as listFolder does.
HRESULT listFolderInfo(std::u16string_view folder, std::vector<DirEntryInfo>& out);
// The same for the folder `rel` below a root (RootFolder.h): a link or no folder on the way,
// or at `rel` itself, gives 0x80070005.
HRESULT listFolderInfo(const RootFolder& root, std::u16string_view rel, std::vector<DirEntryInfo>& out);
// The same for a folder opened for reading; `path` names it in failures. The names of the
// temp entries left out go to `temps` when given.
HRESULT listFolderInfo(int folderFd, std::u16string_view path, std::vector<DirEntryInfo>& out,
                       std::vector<std::string>* temps = nullptr, FileStoredBits fileBits = FileStoredBits::Read);
// Every name of the folder, "." and ".." left out, temp files included, read completely.
// 0 or the errno.
int listNames(int folderFd, std::vector<std::string>& names);

} // namespace platform::fs
