#include "platform/fs/Attributes.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <atomic>
#include <string>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/FileTime.h"
#include "platform/fs/Internal.h"
#include "platform/fs/RootFolder.h"
#include "platform/handle/UniqueFd.h"

namespace platform::fs {
namespace detail {
namespace {

constexpr std::uint32_t kFileStored = kAttrSystem | kAttrArchive;
constexpr std::uint32_t kFolderStored = kAttrReadOnly | kAttrSystem | kAttrArchive;

bool noXattrSupport(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

std::uint32_t parseBits(const char* buf, ssize_t n) {
    if (n != 8) return 0;
    std::uint32_t v = 0;
    for (ssize_t i = 0; i < n; ++i) {
        char c = buf[i];
        std::uint32_t d;
        if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
        else return 0;
        v = (v << 4) | d;
    }
    return v & kFolderStored;
}

int finishRead(ssize_t n, const char* buf, std::uint32_t& bits) {
    bits = 0;
    if (n >= 0) {
        bits = parseBits(buf, n);
        return 0;
    }
    int err = errno;
    if (err == ENODATA || noXattrSupport(err)) return 0;
    if (err == ERANGE) return 0;  // longer than ours: not a value we wrote
    return err;
}

// getxattrat (Linux 6.13): the entry of a folder's descriptor, without a path to walk. The
// number is the same on every architecture the call was added for at once.
#if !defined(SYS_getxattrat) && (defined(__x86_64__) || defined(__aarch64__) || defined(__riscv))
#define SYS_getxattrat 464
#endif

// 1 when the call is there, 0 when the kernel lacks it, -1 before the first try.
std::atomic<int> haveGetxattrAt{-1};

// The value read through the folder's descriptor, as getxattr would (links followed); false
// when the kernel has no such call.
bool readAt(int dirfd, const char* name, char* buf, std::size_t size, ssize_t& n) {
#ifdef SYS_getxattrat
    if (haveGetxattrAt.load(std::memory_order_relaxed) == 0) return false;
    struct {
        std::uint64_t value;
        std::uint32_t size;
        std::uint32_t flags;
    } args{reinterpret_cast<std::uintptr_t>(buf), static_cast<std::uint32_t>(size), 0};
    n = ::syscall(SYS_getxattrat, dirfd, name, 0, kAttrXattrName, &args, sizeof args);
    if (n < 0 && errno == ENOSYS) {
        haveGetxattrAt.store(0, std::memory_order_relaxed);
        return false;
    }
    // Written once: listings on several threads would otherwise pass its cache line around.
    if (haveGetxattrAt.load(std::memory_order_relaxed) != 1) haveGetxattrAt.store(1, std::memory_order_relaxed);
    return true;
#else
    (void)dirfd, (void)name, (void)buf, (void)size, (void)n;
    return false;
#endif
}

int finishWrite(int rc) {
    if (rc == 0) return 0;
    int err = errno;
    if (err == ENODATA || noXattrSupport(err)) return 0;
    return err;
}

} // namespace

int readStoredBits(const std::string& path, std::uint32_t& bits) {
    char buf[16];
    return finishRead(::getxattr(path.c_str(), kAttrXattrName, buf, sizeof buf), buf, bits);
}

int readStoredBitsFd(int fd, std::uint32_t& bits) {
    char buf[16];
    return finishRead(::fgetxattr(fd, kAttrXattrName, buf, sizeof buf), buf, bits);
}

int readStoredBitsAt(int dirfd, const std::string& name, std::uint32_t& bits) {
    if (dirfd == AT_FDCWD) return readStoredBits(name, bits);
    char buf[16];
    ssize_t n = 0;
    if (readAt(dirfd, name.c_str(), buf, sizeof buf, n)) return finishRead(n, buf, bits);
    // The entry named through the folder's descriptor: no path of unbounded length, and no
    // second look up of the folders on the way.
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    if (procFds) return readStoredBits("/proc/self/fd/" + std::to_string(dirfd) + "/" + name, bits);
    // Opened only to read the attribute: never a FIFO, socket or device.
    bits = 0;
    struct statx st{};
    if (int err = statAt(dirfd, name.c_str(), true, st)) return err == ENOENT ? ENOENT : 0;
    if (!S_ISREG(st.stx_mode) && !S_ISDIR(st.stx_mode)) return 0;
    UniqueFd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return errno == ENOENT ? ENOENT : 0;   // cannot be opened to read: as without attributes
    return readStoredBitsFd(fd.get(), bits);
}

int writeStoredBits(const std::string& path, std::uint32_t bits) {
    if (bits == 0) return finishWrite(::removexattr(path.c_str(), kAttrXattrName));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", bits);
    return finishWrite(::setxattr(path.c_str(), kAttrXattrName, buf, 8, 0));
}

int writeStoredBitsFd(int fd, std::uint32_t bits) {
    if (bits == 0) return finishWrite(::fremovexattr(fd, kAttrXattrName));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", bits);
    return finishWrite(::fsetxattr(fd, kAttrXattrName, buf, 8, 0));
}

bool readOnlyAt(const std::string& path) {
    struct statx st{};
    if (statPath(path, true, st) != 0) return false;
    if (S_ISDIR(st.stx_mode)) {
        std::uint32_t bits = 0;
        return readStoredBits(path, bits) == 0 && (bits & kAttrReadOnly);
    }
    return readOnlyMode(st.stx_mode);
}

int attributesOf(const std::string& path, const FileInfo& info, std::uint32_t& attributes) {
    return attributesAt(AT_FDCWD, path, info, attributes);
}

int attributesAt(int dirfd, const std::string& entry, const FileInfo& info, std::uint32_t& attributes,
                 bool fileStoredBits) {
    std::uint32_t a = 0;
    if (info.isLink) a |= kAttrReparsePoint;
    std::string name = nameOf(entry);
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= kAttrHidden;
    if (!info.dangling) {
        std::uint32_t stored = 0;
        const bool folder = info.type == EntryType::Folder;
        // A FIFO, socket or device keeps no bits of ours.
        if (folder || (fileStoredBits && info.type == EntryType::File))
            if (int err = readStoredBitsAt(dirfd, entry, stored)) return err;
        if (folder) {
            a |= kAttrDirectory | (stored & kFolderStored);
        } else {
            if (info.type == EntryType::Other) a |= kAttrDevice;
            a |= stored & kFileStored;
            if (readOnlyMode(info.mode)) a |= kAttrReadOnly;
        }
    }
    attributes = a ? a : kAttrNormal;
    return 0;
}

} // namespace detail

HRESULT getAttributes(std::u16string_view path, std::uint32_t& attributes) {
    std::string p = detail::native(path);
    FileInfo info;
    if (int err = detail::infoAt(AT_FDCWD, p.c_str(), info)) return detail::errorAt(err, p);
    if (int err = detail::attributesOf(p, info, attributes)) return detail::errorAt(err, p);
    return S_OK;
}

HRESULT attributesFrom(std::u16string_view path, const FileInfo& info, std::uint32_t& attributes) {
    std::string p = detail::native(path);
    if (int err = detail::attributesOf(p, info, attributes)) return detail::errorAt(err, p);
    return S_OK;
}

HRESULT setAttributes(std::u16string_view path, std::uint32_t attributes) {
    std::string p = detail::native(path);
    struct statx st{};
    if (int err = detail::statPath(p, true, st)) return detail::errorAt(err, p);
    if (S_ISDIR(st.stx_mode)) {
        if (int err = detail::writeStoredBits(p, attributes & detail::kFolderStored)) return detail::errorAt(err, p);
        return S_OK;
    }
    mode_t mode = st.stx_mode & 07777;
    mode_t wanted = (attributes & kAttrReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    // Writing a user attribute needs write access for anyone but root: store the bits while
    // the file is writable, before it becomes read-only, after it stops being read-only.
    bool becomesReadOnly = (attributes & kAttrReadOnly) != 0;
    if (!becomesReadOnly && wanted != mode && ::chmod(p.c_str(), wanted) != 0) return detail::errorAt(errno, p);
    if (int err = detail::writeStoredBits(p, attributes & detail::kFileStored)) return detail::errorAt(err, p);
    if (becomesReadOnly && wanted != mode && ::chmod(p.c_str(), wanted) != 0) return detail::errorAt(errno, p);
    return S_OK;
}

bool isReadOnly(std::u16string_view path) { return detail::readOnlyAt(detail::native(path)); }

namespace {

// Stores the bits on an open file or folder, the file's read-only bit in its mode.
int applyAttributes(int fd, const struct statx& st, std::uint32_t attributes) {
    if (S_ISDIR(st.stx_mode)) return detail::writeStoredBitsFd(fd, attributes & detail::kFolderStored);
    mode_t mode = st.stx_mode & 07777;
    mode_t wanted = (attributes & kAttrReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    const bool becomesReadOnly = (attributes & kAttrReadOnly) != 0;
    if (!becomesReadOnly && wanted != mode && ::fchmod(fd, wanted) != 0) return errno;
    if (int err = detail::writeStoredBitsFd(fd, attributes & detail::kFileStored)) return err;
    if (becomesReadOnly && wanted != mode && ::fchmod(fd, wanted) != 0) return errno;
    return 0;
}

} // namespace

HRESULT getAttributes(const RootFolder& root, std::u16string_view rel, std::uint32_t& attributes) {
    UniqueFd folder;
    std::string name;
    if (HRESULT hr = root.openParent(rel, folder, name); FAILED(hr)) return hr;
    FileInfo info;
    if (int err = detail::infoAt(folder.get(), name.c_str(), info)) return entryError(err);
    if (int err = detail::attributesAt(folder.get(), name, info, attributes)) return entryError(err);
    return S_OK;
}

HRESULT setAttributes(const RootFolder& root, std::u16string_view rel, std::uint32_t attributes) {
    UniqueFd folder;
    std::string name;
    if (HRESULT hr = root.openParent(rel, folder, name); FAILED(hr)) return hr;
    return setAttributesAt(folder.get(), name, attributes);
}

HRESULT setAttributesAt(int folderFd, const std::string& name, std::uint32_t attributes) {
    struct statx st{};
    if (int err = detail::statAt(folderFd, name.c_str(), false, st)) return entryError(err);
    // A link's target may lie anywhere: it is never changed through the link.
    if (!S_ISDIR(st.stx_mode) && !S_ISREG(st.stx_mode)) return E_ACCESSDENIED;
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (S_ISDIR(st.stx_mode) ? O_DIRECTORY : 0);
    UniqueFd fd(::openat(folderFd, name.c_str(), flags));
    if (!fd.valid()) return errno == ELOOP ? E_ACCESSDENIED : entryError(errno);
    struct statx opened{};
    if (int err = detail::statFd(fd.get(), opened)) return entryError(err);
    if (opened.stx_ino != st.stx_ino || ((opened.stx_mode ^ st.stx_mode) & S_IFMT)) return E_ACCESSDENIED;
    if (int err = applyAttributes(fd.get(), opened, attributes)) return entryError(err);
    return S_OK;
}

namespace {

// A regular file's time, then its bits, through the descriptor it was looked at by.
HRESULT stampOpened(int fd, const struct statx& st, std::uint64_t ticks, std::uint32_t attributes,
                    HRESULT& attributesResult) {
    // As setLastWriteTimeAt: a read-only file takes no new time.
    if (detail::readOnlyMode(st.stx_mode)) return E_ACCESSDENIED;
    // One given its time before it took its name (a download) is not written again.
    if (ticksFromUnix(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec) != ticks) {
        timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = unixFromTicks(ticks);
        if (::futimens(fd, times) != 0) return entryError(errno);
    }
    if (int err = applyAttributes(fd, st, attributes)) attributesResult = entryError(err);
    return S_OK;
}

} // namespace

HRESULT stampAt(int folderFd, const std::string& name, std::uint64_t ticks, std::uint32_t attributes,
                HRESULT& attributesResult) {
    attributesResult = S_OK;
    // A regular file through one descriptor; anything else the two steps' own way.
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct statx st{};
    if (!fd.valid() || detail::statFd(fd.get(), st) != 0 || !S_ISREG(st.stx_mode)) {
        fd.reset();
        HRESULT hr = setLastWriteTimeAt(folderFd, name, ticks);
        if (SUCCEEDED(hr)) attributesResult = setAttributesAt(folderFd, name, attributes);
        return hr;
    }
    return stampOpened(fd.get(), st, ticks, attributes, attributesResult);
}

HRESULT stampFile(int fd, std::uint64_t ticks, std::uint32_t attributes, HRESULT& attributesResult) {
    attributesResult = S_OK;
    struct statx st{};
    if (int err = detail::statFd(fd, st)) return entryError(err);
    return stampOpened(fd, st, ticks, attributes, attributesResult);
}

HRESULT setAttributesOf(int fd, std::uint32_t attributes) {
    struct statx st{};
    if (int err = detail::statFd(fd, st)) return entryError(err);
    if (int err = applyAttributes(fd, st, attributes)) return entryError(err);
    return S_OK;
}

} // namespace platform::fs
