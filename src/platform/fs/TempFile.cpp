#include "platform/fs/TempFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
// The mark of our temp files and staging folders: a user attribute holding the entry's own name.
constexpr const char* kMarkName = "user.duva.temp";
// What makeUnnamed answers where a file without a name cannot be made (or linked) here.
constexpr int kNoUnnamed = -1;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool noXattrs(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// Whether `fd` is still the file named `name` in the folder.
bool stillNamed(int folderFd, const std::string& name, int fd) {
    struct statx there{}, mine{};
    return detail::statAt(folderFd, name.c_str(), false, there) == 0 && detail::statFd(fd, mine) == 0 &&
           there.stx_ino == mine.stx_ino && there.stx_dev_major == mine.stx_dev_major &&
           there.stx_dev_minor == mine.stx_dev_minor;
}

// Takes the writer's lock on the open file, through a descriptor of its own that outlasts
// closing the written one. 0, EWOULDBLOCK when someone holds it, or another errno. A file
// system without locks leaves our files unlocked, and no cleaner there can take one for a
// leftover.
int takeLock(int fd, UniqueFd& lock) {
    lock.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!lock.valid()) return errno;
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EBADF) return 0;
    return errno;
}

// A new temp file that has no name until it is marked and locked, then linked in as `name`:
// no one ever sees it unmarked. 0, EEXIST for a name taken, kNoUnnamed, or another errno.
int makeUnnamed(int folderFd, const std::string& name, unsigned mode, UniqueFd& file, UniqueFd& lock) {
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    if (!procFds) return kNoUnnamed;
    file.reset(::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (!file.valid()) return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? kNoUnnamed : errno;
    if (int err = detail::markTemp(file.get(), name)) return err;
    if (int err = takeLock(file.get(), lock)) return err;
    const std::string self = "/proc/self/fd/" + std::to_string(file.get());
    if (::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno == EEXIST ? EEXIST : kNoUnnamed;
}

// The same where files without a name cannot be made: made under its name, marked and locked
// at once. EAGAIN when a cleaner took it meanwhile (another is made).
int makeNamed(int folderFd, const std::string& name, unsigned mode, UniqueFd& file, UniqueFd& lock) {
    file.reset(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.valid()) return errno;
    int err = detail::markTemp(file.get(), name);
    if (err == 0) err = takeLock(file.get(), lock);
    if (err == EWOULDBLOCK) return EAGAIN;   // a cleaner holds it and will remove it
    if (err == 0 && !stillNamed(folderFd, name, file.get())) return EAGAIN;   // removed by one meanwhile
    if (err) ::unlinkat(folderFd, name.c_str(), 0);
    return err;
}

} // namespace

namespace detail {

int markTemp(int fd, const std::string& name) {
    // A file system without extended attributes cannot hold the mark: such entries are never
    // shown and never removed (tempOwnerAt).
    if (::fsetxattr(fd, kMarkName, name.data(), name.size(), 0) == 0 || noXattrs(errno)) return 0;
    return errno;
}

} // namespace detail

bool isTempName(std::string_view name) {
    if (name.size() != kPrefix.size() + kHexDigits || name.substr(0, kPrefix.size()) != kPrefix) return false;
    for (char c : name.substr(kPrefix.size()))
        if (!isHex(c)) return false;
    return true;
}

TempOwner tempOwnerAt(int folderFd, const std::string& name, UniqueFd* opened) {
    struct statx st{};
    // Gone (renamed into place) or not to be looked at: a listing leaves it out, nobody removes it.
    if (detail::statAt(folderFd, name.c_str(), false, st) != 0) return TempOwner::Unknown;
    // Links and special files are never made under our names.
    if (!S_ISREG(st.stx_mode) && !S_ISDIR(st.stx_mode)) return TempOwner::NotOurs;
    UniqueFd fd;
    if (S_ISDIR(st.stx_mode)) {
        fd.reset(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else {
        struct statx opened{};
        if (detail::openRegularAt(folderFd, name.c_str(), O_RDONLY, false, fd, opened) == EACCES)
            return TempOwner::NotOurs;   // swapped for a special file meanwhile
    }
    if (!fd.valid()) return TempOwner::Unknown;
    char value[64];
    const ssize_t n = ::fgetxattr(fd.get(), kMarkName, value, sizeof value);
    TempOwner owner;
    if (n >= 0) owner = std::string_view(value, static_cast<std::size_t>(n)) == name ? TempOwner::Ours : TempOwner::NotOurs;
    else owner = errno == ENODATA || errno == ERANGE ? TempOwner::NotOurs : TempOwner::Unknown;
    if (opened) *opened = std::move(fd);
    return owner;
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
        UniqueFd file, lock;
        int err = makeUnnamed(folder.get(), name, mode, file, lock);
        if (err == kNoUnnamed) err = makeNamed(folder.get(), name, mode, file, lock);
        if (err == EEXIST || err == EAGAIN) {
            if (attempt < kNameAttempts) continue;
            return err == EAGAIN ? ENOENT : err;
        }
        if (err) return err;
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
    // Under its name the file is no temp file of ours any more (the mark, should it stay after a
    // crash, names the temp name only).
    ::fremovexattr(lock_.valid() ? lock_.get() : file_.get(), kMarkName);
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

std::size_t removeStaleTemps(int folderFd, const std::string* names, std::size_t count,
                             std::vector<std::string>* removed) {
    std::size_t gone = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = names[i];
        if (!isTempName(name)) continue;
        // Only what one of our writers marked as its own, and only once that writer is gone:
        // nobody holds its lock. A writer that comes after us finds its file taken and makes
        // another.
        UniqueFd lock;
        if (tempOwnerAt(folderFd, name, &lock) != TempOwner::Ours) continue;
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) continue;
        struct statx held{}, there{};
        if (detail::statFd(lock.get(), held) != 0 || detail::statAt(folderFd, name.c_str(), false, there) != 0 ||
            held.stx_ino != there.stx_ino)
            continue;
        // A staging folder (StagingFolder.h) goes with what it holds.
        const bool folder = S_ISDIR(held.stx_mode);
        if (folder ? detail::removeStagingFolder(folderFd, name, lock.get()) : ::unlinkat(folderFd, name.c_str(), 0) == 0) {
            ++gone;
            if (removed) removed->push_back(name);
        }
    }
    return gone;
}

} // namespace platform::fs
