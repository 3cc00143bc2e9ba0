#include "platform/fs/Listing.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/Internal.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/TempFile.h"
#include "platform/handle/UniqueFd.h"
#include "platform/text/Utf.h"

namespace platform::fs {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The path of an entry, for a failure's code (ENOENT: is its folder there?). Only made when
// something failed: deep folders have long paths.
std::string childOf(std::u16string_view folder, const char* name) {
    std::string f = toUtf8(folder);
    return f.size() > 1 && f.back() == '/' ? f + name : f + "/" + name;
}

// A directory stream of its own over the folder's descriptor (the descriptor stays ours).
int openStream(int folderFd, DirHandle& out) {
    int copy = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        int err = errno;
        ::close(copy);
        return err;
    }
    ::rewinddir(d);
    out.reset(d);
    return 0;
}

// Reads the folder and hands each entry but "." and ".." and our temp files (TempFile.h) to
// `take` (the folder's descriptor, the entry, whether the directory told its kind), which
// returns S_OK, S_FALSE to leave the entry out, or a failure that ends the listing.
template <class Entry, class Take>
HRESULT readFolder(int folderFd, std::u16string_view p, std::vector<Entry>& out, std::vector<std::string>* temps,
                   Take&& take) {
    DirHandle dir;
    if (int err = openStream(folderFd, dir)) return hresultFromErrno(err);
    std::vector<Entry> found;
    std::vector<std::string> tempNames;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir.get());
        if (!e) {
            if (errno != 0) return hresultFromErrno(errno);
            break;
        }
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        // Our own temp files are no one's items; a user's file of such a name is.
        if (isTempName(name) && tempOwnerAt(folderFd, e->d_name) != TempOwner::NotOurs) {
            if (temps) tempNames.emplace_back(name);
            continue;
        }
        Entry entry;
        entry.name = fromUtf8(name);
        bool told = true;
        switch (e->d_type) {
        case DT_DIR: entry.type = EntryType::Folder; break;
        case DT_REG: entry.type = EntryType::File; break;
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK: entry.type = EntryType::Other; break;
        default: told = false; break;
        }
        HRESULT hr = take(folderFd, p, *e, told, entry);
        if (hr == S_FALSE) continue;
        if (FAILED(hr)) return hr;
        found.push_back(std::move(entry));
    }
    out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    if (temps) temps->insert(temps->end(), tempNames.begin(), tempNames.end());
    return S_OK;
}

// A link, or a file system that does not say: the entry itself tells its kind.
HRESULT lookAtUntold(int fd, std::u16string_view folder, const dirent& e, DirEntry& entry, FileInfo& info) {
    int err = e.d_type == DT_LNK ? detail::linkInfoAt(fd, e.d_name, info) : detail::infoAt(fd, e.d_name, info);
    if (err == ENOENT) return S_FALSE;   // gone since the directory was read
    if (err) return hresultFromErrnoAt(err, childOf(folder, e.d_name));
    entry.type = info.type;
    entry.isLink = info.isLink;
    return S_OK;
}

// The entry's attribute bits from the look already taken; a failure goes into its status.
void fillAttributes(int fd, std::u16string_view folder, const dirent& e, DirEntryInfo& entry, FileStoredBits fileBits) {
    if (FAILED(entry.status)) return;
    if (int err = detail::attributesAt(fd, e.d_name, entry.info, entry.attributes, fileBits == FileStoredBits::Read))
        entry.status = detail::errorAt(err, childOf(folder, e.d_name));
}

HRESULT openForListing(std::u16string_view folder, UniqueFd& fd) {
    const std::string p = detail::native(folder);
    fd.reset(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) return S_OK;
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) return hresultFromWin32(win32::ERROR_PATH_NOT_FOUND);
    return hresultFromErrno(err);
}

} // namespace

HRESULT listFolder(std::u16string_view folder, std::vector<DirEntry>& out) {
    UniqueFd fd;
    if (HRESULT hr = openForListing(folder, fd); FAILED(hr)) return hr;
    return readFolder(fd.get(), folder, out, nullptr,
                      [](int dirFd, std::u16string_view where, const dirent& e, bool told, DirEntry& entry) {
                          if (told) return S_OK;
                          FileInfo info;
                          return lookAtUntold(dirFd, where, e, entry, info);
                      });
}

HRESULT listFolderInfo(int folderFd, std::u16string_view path, std::vector<DirEntryInfo>& out,
                       std::vector<std::string>* temps, FileStoredBits fileBits) {
    return readFolder(folderFd, path, out, temps,
                      [fileBits](int dirFd, std::u16string_view where, const dirent& e, bool told, DirEntryInfo& entry) {
                          if (!told) {
                              HRESULT hr = lookAtUntold(dirFd, where, e, entry, entry.info);
                              if (hr != S_OK) return hr;
                          } else if (int err = detail::infoAt(dirFd, e.d_name, entry.info)) {
                              entry.status = detail::errorAt(err, childOf(where, e.d_name));
                          }
                          fillAttributes(dirFd, where, e, entry, fileBits);
                          return S_OK;
                      });
}

HRESULT listFolderInfo(std::u16string_view folder, std::vector<DirEntryInfo>& out) {
    UniqueFd fd;
    if (HRESULT hr = openForListing(folder, fd); FAILED(hr)) return hr;
    return listFolderInfo(fd.get(), folder, out);
}

HRESULT listFolderInfo(const RootFolder& root, std::u16string_view rel, std::vector<DirEntryInfo>& out) {
    UniqueFd fd;
    if (HRESULT hr = root.openFolder(rel, fd, true); FAILED(hr)) return hr;
    return listFolderInfo(fd.get(), root.pathOf(rel), out);
}

int listNames(int folderFd, std::vector<std::string>& names) {
    DirHandle dir;
    if (int err = openStream(folderFd, dir)) return err;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir.get());
        if (!e) return errno;
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
}

} // namespace platform::fs
