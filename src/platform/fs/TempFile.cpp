#include "platform/fs/TempFile.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Rename.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/StagingFolder.h"
#include "platform/text/Utf.h"

namespace platform::fs {

namespace {

constexpr std::string_view kPrefix = ".duva-tmp-";
constexpr std::size_t kHexDigits = 12;
constexpr int kNameAttempts = 100;
// A link of a temp name is made and renamed in one go (links cannot be locked): one older
// than this is a leftover.
constexpr std::int64_t kLinkSeconds = 10;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Whether the temp file `name` of the folder belongs to nobody any more; `lock` then holds its
// lock, so no writer can take it meanwhile.
bool orphaned(int folderFd, const std::string& name, UniqueFd& lock) {
    struct statx seen{};
    if (detail::statAt(folderFd, name.c_str(), false, seen) != 0) return false;
    if (S_ISLNK(seen.stx_mode))
        return static_cast<std::int64_t>(std::time(nullptr)) - static_cast<std::int64_t>(seen.stx_ctime.tv_sec) >=
               kLinkSeconds;
    if (!S_ISREG(seen.stx_mode) && !S_ISDIR(seen.stx_mode)) return false;
    const int kind = S_ISDIR(seen.stx_mode) ? O_DIRECTORY : 0;
    lock.reset(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | kind));
    if (!lock.valid()) return false;
    // Held: its writer is at work. Any other failure: we cannot tell, so it stays. A writer
    // that comes after us finds its file taken and makes another.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return false;
    struct statx held{};
    return detail::statFd(lock.get(), held) == 0 && held.stx_ino == seen.stx_ino;
}

// Whether the new file `fd` is still named in its folder: a cleaner that took it for a
// leftover removed it (its only name) before it let the lock go.
bool stillNamed(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

} // namespace

bool isTempName(std::string_view name) {
    if (name.size() != kPrefix.size() + kHexDigits || name.substr(0, kPrefix.size()) != kPrefix) return false;
    for (char c : name.substr(kPrefix.size()))
        if (!isHex(c)) return false;
    return true;
}

TempFile::~TempFile() { discard(); }

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        discard();
        folder_ = std::move(other.folder_);
        file_ = std::move(other.file_);
        lock_ = std::move(other.lock_);
        name_ = std::move(other.name_);
    }
    return *this;
}

int TempFile::createIn(int folderFd, TempFile& out, unsigned mode) {
    out.discard();
    UniqueFd folder(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (!folder.valid()) return errno;
    for (int attempt = 0;; ++attempt) {
        std::string name = detail::tempName();
        UniqueFd file(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!file.valid()) {
            if (errno == EEXIST && attempt < kNameAttempts) continue;
            return errno;
        }
        // The lock lives on the open file, so it outlasts closing the written descriptor.
        UniqueFd lock(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
        if (!lock.valid()) {
            int err = errno;
            ::unlinkat(folder.get(), name.c_str(), 0);
            return err;
        }
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            // A cleaner took the new file for a leftover and holds it: it will remove it; we
            // make another. A file system without locks leaves our files unlocked, and a
            // cleaner there can never take one for a leftover.
            if (errno == EWOULDBLOCK && attempt < kNameAttempts) continue;
            if (errno != ENOLCK && errno != EOPNOTSUPP && errno != EBADF) return errno;
        }
        // A cleaner that held it before us may have removed it meanwhile.
        if (!stillNamed(file.get())) {
            if (attempt < kNameAttempts) continue;
            return ENOENT;
        }
        out.folder_ = std::move(folder);
        out.file_ = std::move(file);
        out.lock_ = std::move(lock);
        out.name_ = std::move(name);
        return 0;
    }
}

HRESULT TempFile::create(const RootFolder& root, std::u16string_view folderRel, TempFile& out) {
    UniqueFd folder;
    if (HRESULT hr = root.openFolder(folderRel, folder); FAILED(hr)) return hr;
    if (int err = createIn(folder.get(), out)) return detail::errorAt(err, toUtf8(root.pathOf(folderRel)));
    return S_OK;
}

int TempFile::closeData() { return file_.close() == 0 ? 0 : errno; }

int TempFile::commitNative(const std::string& name, bool replace) {
    if (name_.empty()) return EBADF;
    if (int err = detail::commitAt(folder_.get(), name_, folder_.get(), name, replace)) return err;
    name_.clear();
    file_.reset();
    lock_.reset();
    return 0;
}

HRESULT TempFile::commit(std::u16string_view name, bool replace) {
    int err = commitNative(toUtf8(name), replace);
    if (err == 0) return S_OK;
    if (err == EISDIR || err == EACCES) return E_ACCESSDENIED;
    return hresultFromErrno(err, ExistsAs::FileExists);
}

void TempFile::discard() {
    file_.reset();
    if (!name_.empty() && folder_.valid()) ::unlinkat(folder_.get(), name_.c_str(), 0);
    name_.clear();
    lock_.reset();
    folder_.reset();
}

std::size_t removeStaleTemps(int folderFd, const std::string* names, std::size_t count) {
    std::size_t removed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = names[i];
        if (!isTempName(name)) continue;
        UniqueFd lock;
        if (!orphaned(folderFd, name, lock)) continue;
        // A staging folder (StagingFolder.h) goes with what it holds.
        struct statx held{};
        const bool folder = detail::statFd(lock.get(), held) == 0 && S_ISDIR(held.stx_mode);
        if (folder ? detail::removeStagingFolder(folderFd, name, lock.get()) : ::unlinkat(folderFd, name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

} // namespace platform::fs
