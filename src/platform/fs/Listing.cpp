#include "platform/fs/Listing.h"

#include <cerrno>
#include <dirent.h>
#include <memory>

#include "platform/fs/Internal.h"
#include "platform/text/Utf.h"

namespace platform::fs {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

std::string childOf(const std::string& folder, const char* name) {
    return folder.size() > 1 && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Reads the folder and hands each entry but "." and ".." to `take` (descriptor of the folder,
// the entry, its kind or nullptr when the directory does not tell), which returns S_OK, S_FALSE
// to leave the entry out, or a failure that ends the listing.
template <class Entry, class Take>
HRESULT readFolder(std::u16string_view folder, std::vector<Entry>& out, Take&& take) {
    std::string p = detail::native(folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(p.c_str()));
    if (!dir) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) return hresultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        return hresultFromErrno(err);
    }
    std::vector<Entry> found;
    int fd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir.get());
        if (!e) {
            if (errno != 0) return hresultFromErrno(errno);
            break;
        }
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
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
        HRESULT hr = take(fd, p, *e, told, entry);
        if (hr == S_FALSE) continue;
        if (FAILED(hr)) return hr;
        found.push_back(std::move(entry));
    }
    out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return S_OK;
}

// A link, or a file system that does not say: the entry itself tells its kind.
HRESULT lookAtUntold(int fd, const std::string& folder, const dirent& e, DirEntry& entry, FileInfo& info) {
    int err = e.d_type == DT_LNK ? detail::linkInfoAt(fd, e.d_name, info) : detail::infoAt(fd, e.d_name, info);
    if (err == ENOENT) return S_FALSE;   // gone since the directory was read
    if (err) return hresultFromErrnoAt(err, childOf(folder, e.d_name));
    entry.type = info.type;
    entry.isLink = info.isLink;
    return S_OK;
}

} // namespace

HRESULT listFolder(std::u16string_view folder, std::vector<DirEntry>& out) {
    return readFolder(folder, out, [](int fd, const std::string& p, const dirent& e, bool told, DirEntry& entry) {
        if (told) return S_OK;
        FileInfo info;
        return lookAtUntold(fd, p, e, entry, info);
    });
}

HRESULT listFolderInfo(std::u16string_view folder, std::vector<DirEntryInfo>& out) {
    return readFolder(folder, out, [](int fd, const std::string& p, const dirent& e, bool told, DirEntryInfo& entry) {
        if (!told) return lookAtUntold(fd, p, e, entry, entry.info);
        if (int err = detail::infoAt(fd, e.d_name, entry.info)) entry.status = detail::errorAt(err, childOf(p, e.d_name));
        return S_OK;
    });
}

} // namespace platform::fs
