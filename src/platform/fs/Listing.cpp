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
} // namespace

HRESULT listFolder(std::u16string_view folder, std::vector<DirEntry>& out) {
    std::string p = detail::native(folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(p.c_str()));
    if (!dir) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) return hresultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        return hresultFromErrno(err);
    }
    std::vector<DirEntry> found;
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
        DirEntry entry;
        entry.name = fromUtf8(name);
        switch (e->d_type) {
        case DT_DIR: entry.type = EntryType::Folder; break;
        case DT_REG: entry.type = EntryType::File; break;
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK: entry.type = EntryType::Other; break;
        default: {
            // A link, or a file system that does not say: ask for the entry itself.
            FileInfo info;
            int err = detail::infoAt(fd, e->d_name, info);
            if (err == ENOENT) continue;  // gone since the directory was read
            if (err) return hresultFromErrnoAt(err, p + "/" + e->d_name);
            entry.type = info.type;
            entry.isLink = info.isLink;
            break;
        }
        }
        found.push_back(std::move(entry));
    }
    out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return S_OK;
}

} // namespace platform::fs
