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
#include "platform/text/Utf.h"

namespace platform::fs {

namespace {

constexpr std::string_view kPrefix = ".duva-tmp-";
constexpr std::size_t kHexDigits = 12;
constexpr int kNameAttempts = 100;
// A writer takes its lock right after making the file; an empty file that nobody holds and
// that is younger than this may be one being made.
constexpr std::int64_t kBirthSeconds = 10;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Whether the temp file `name` of the folder belongs to nobody any more.
bool orphaned(int folderFd, const std::string& name, struct statx& seen) {
    if (detail::statAt(folderFd, name.c_str(), false, seen) != 0) return false;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const bool old = now - static_cast<std::int64_t>(seen.stx_ctime.tv_sec) >= kBirthSeconds;
    // A link or anything else of that name is made and renamed in one go: only a leftover
    // stays for long.
    if (!S_ISREG(seen.stx_mode)) return old && !S_ISDIR(seen.stx_mode);
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return false;
    // Held: its writer is at work. Any other failure: we cannot tell, so it stays.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    struct statx held{};
    if (detail::statFd(fd.get(), held) != 0 || held.stx_ino != seen.stx_ino) return false;
    return held.stx_size > 0 || old;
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

int TempFile::createIn(int folderFd, TempFile& out) {
    out.discard();
    UniqueFd folder(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (!folder.valid()) return errno;
    for (int attempt = 0;; ++attempt) {
        std::string name = detail::tempName();
        UniqueFd file(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid()) {
            if (errno == EEXIST && attempt < kNameAttempts) continue;
            return errno;
        }
        // The lock lives on the open file, so it outlasts closing the written descriptor.
        UniqueFd lock(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
        int err = lock.valid() ? 0 : errno;
        // A file system without flock gets unlocked temp files; the cleaner then leaves only
        // empty young ones alone.
        if (!err && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP &&
            errno != EBADF)
            err = errno;
        if (err) {
            ::unlinkat(folder.get(), name.c_str(), 0);
            return err;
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
    if (replace) {
        struct statx there{};
        if (detail::statAt(folder_.get(), name.c_str(), false, there) == 0) {
            if (S_ISDIR(there.stx_mode)) return EISDIR;
            if (S_ISREG(there.stx_mode) && detail::readOnlyMode(there.stx_mode)) return EACCES;
        }
    }
    if (int err = detail::renameAt(folder_.get(), name_, folder_.get(), name, replace)) return err;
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
        struct statx seen{};
        if (orphaned(folderFd, name, seen) && ::unlinkat(folderFd, name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

} // namespace platform::fs
