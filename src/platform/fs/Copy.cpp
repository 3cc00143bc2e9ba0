#include "platform/fs/Copy.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/CopySteps.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/FileVersion.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Permissions.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/TempFile.h"
#include "platform/handle/UniqueFd.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace platform::fs {

using detail::errorAt;
using detail::native;

namespace {

constexpr int kCancelled = detail::kCopyCancelled;
constexpr int kChanged = detail::kCopySourceChanged;

bool cancelled(const std::atomic<std::int32_t>* cancel) { return cancel && cancel->load() != 0; }

int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Copies the data in chunks, reading the cancel word before each one. The kernel does the
// work where it can (copy_file_range, then sendfile); plain reads and writes otherwise.
int copyData(int in, int out, std::uint64_t expected, const std::atomic<std::int32_t>* cancel) {
    enum class Way { Range, Sendfile, ReadWrite } way = Way::Range;
    std::uint64_t copied = 0;
    std::vector<char> buffer;
    for (;;) {
        if (cancelled(cancel)) return kCancelled;
        // Never past the size the source had when it was opened: a file that keeps growing
        // would keep the copy going, and its growth is found afterwards anyway.
        const std::size_t chunk =
            expected > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunkBytes, expected - copied))
                         : kCopyChunkBytes;
        ssize_t n = 0;
        if (way == Way::Range) {
            n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
            if (n < 0) {
                int err = errno;
                if (err == EINTR) continue;
                if (copied == 0 && (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP ||
                                    err == EBADF || err == EPERM || err == EIO)) {
                    way = Way::Sendfile;
                    continue;
                }
                return err;
            }
            // Some file systems answer 0 at once for files that do have data.
            if (n == 0 && copied == 0 && expected > 0) {
                way = Way::ReadWrite;
                continue;
            }
        } else if (way == Way::Sendfile) {
            n = ::sendfile(out, in, nullptr, chunk);
            if (n < 0) {
                int err = errno;
                if (err == EINTR) continue;
                if (copied == 0 && (err == EINVAL || err == ENOSYS)) {
                    way = Way::ReadWrite;
                    continue;
                }
                return err;
            }
        } else {
            if (buffer.empty()) buffer.resize(kCopyChunkBytes);
            n = ::read(in, buffer.data(), chunk);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n > 0) {
                if (int err = writeAll(out, buffer.data(), static_cast<std::size_t>(n))) return err;
            }
        }
        if (n == 0) return 0;
        copied += static_cast<std::uint64_t>(n);
        // The size read when the source was opened is all there is to copy: no call more to
        // learn it ended.
        if (expected > 0 && copied >= expected) return 0;
    }
}

} // namespace

namespace detail {

int writeCopy(int in, const struct statx& src, int& readErr, int out, const std::atomic<std::int32_t>* cancel) {
    readErr = 0;
    int err = copyData(in, out, src.stx_size, cancel);
    if (err) return err;
    std::uint32_t stored = 0;
    if ((err = readStoredBitsFd(in, stored))) {
        readErr = err;
        return err;
    }
    // Written while we read it: what we have may be a state the source never had.
    struct statx now{};
    if ((err = statFd(in, now))) {
        readErr = err;
        return err;
    }
    if (versionFrom(src) != versionFrom(now)) return kChanged;
    // A new file holds no stored bits: nothing to remove.
    if (stored != 0 && (err = writeStoredBitsFd(out, stored))) return err;
    // Made owner-only; now what the source allows, never more.
    if ((err = applyPermissions(out, src.stx_mode, src.stx_gid, false))) return err;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(src.stx_mtime.tv_sec);
    times[1].tv_nsec = static_cast<long>(src.stx_mtime.tv_nsec);
    if (::futimens(out, times) != 0) return errno;
    return 0;
}

HRESULT refuseReplaced(int folder, const std::string& name) {
    // Refused before anything is written rather than after.
    struct statx there{};
    if (statAt(folder, name.c_str(), false, there) == 0 &&
        (S_ISDIR(there.stx_mode) || isSpecialMode(there.stx_mode) ||
         (S_ISREG(there.stx_mode) && readOnlyMode(there.stx_mode))))
        return E_ACCESSDENIED;
    return S_OK;
}

HRESULT placeCopy(const std::function<int(const std::string&, bool)>& commit, std::string name,
                  const std::u16string& where, const CopyOptions& options, int& err) {
    const std::string targetPath = native(path::join(where, fromUtf8(name)));
    err = 0;
    if (options.replace) {
        if ((err = commit(name, true))) {
            if (err == EISDIR || err == EACCES) return E_ACCESSDENIED;
            return errorAt(err, targetPath);
        }
    } else {
        for (unsigned attempt = 1;;) {
            err = commit(name, false);
            if (err == 0) break;
            if (err != EEXIST || !options.nextName) return errorAt(err, targetPath, ExistsAs::FileExists);
            // Another number of the same name, always in the same folder.
            std::u16string candidate = options.nextName(++attempt);
            if (candidate.empty()) return hresultFromWin32(win32::ERROR_FILE_EXISTS);
            name = native(path::name(candidate));
        }
    }
    if (options.chosen) *options.chosen = path::join(where, fromUtf8(name));
    return S_OK;
}

} // namespace detail

namespace {

// The source of a copy: the regular file `name` of its folder, open for reading.
struct Source {
    int folder = -1;   // not owned
    std::string name;
    std::u16string path;   // for messages
    UniqueFd fd;
    struct statx st{};
};

// Opens the source, read through a link at its last step; never a FIFO, socket or device.
HRESULT openSource(int folder, std::string name, std::u16string path, Source& out) {
    out.folder = folder;
    out.name = std::move(name);
    out.path = std::move(path);
    if (int err = detail::openRegularAt(folder, out.name.c_str(), O_RDONLY, true, out.fd, out.st))
        return err == EISDIR || err == EACCES ? E_ACCESSDENIED : entryError(err);
    return S_OK;
}

// Whether the source's name still leads to the file that was read.
bool stillNamed(const Source& source) {
    struct statx there{};
    return detail::statAt(source.folder, source.name.c_str(), true, there) == 0 && there.stx_ino == source.st.stx_ino &&
           there.stx_dev_major == source.st.stx_dev_major && there.stx_dev_minor == source.st.stx_dev_minor;
}

// Writes the source into a temp file of the folder, makes it durable and renames it to `name`
// (or, without `replace`, to the first free name the options offer). `where` is the target's
// folder path, for the chosen path and messages. `changed` is set, and nothing put in place,
// when the source changed (or was replaced) while it was read.
HRESULT copyInto(const Source& in, int folder, std::string name, const std::u16string& where,
                 const CopyOptions& options, bool& changed) {
    changed = false;
    if (options.replace)
        if (HRESULT hr = detail::refuseReplaced(folder, name); FAILED(hr)) return hr;
    TempFile temp;
    if (int err = TempFile::createIn(folder, temp)) return errorAt(err, native(where));
    const std::string targetPath = native(path::join(where, fromUtf8(name)));

    int readErr = 0;
    int err = detail::writeCopy(in.fd.get(), in.st, readErr, temp.fd(), options.cancel);
    if (err == kCancelled) return hresultFromWin32(kErrorRequestAborted);
    if (err == kChanged || (err == 0 && !stillNamed(in))) {
        changed = true;
        return hresultFromWin32(kErrorSourceChanged);
    }
    if (err) return errorAt(err, readErr ? native(in.path) : targetPath);
    if (::fsync(temp.fd()) != 0) return errorAt(errno, targetPath);
    if ((err = temp.closeData())) return errorAt(err, targetPath);
    if (cancelled(options.cancel)) return hresultFromWin32(kErrorRequestAborted);
    return detail::placeCopy([&](const std::string& n, bool replace) { return temp.commitNative(n, replace); },
                             std::move(name), where, options, err);
}

// A source that changed while it was copied is read once more; changed again, the copy fails
// and the target stays as it was.
HRESULT copyFrom(int sourceFolder, const std::string& sourceName, const std::u16string& sourcePath, int folder,
                 const std::string& name, const std::u16string& where, const CopyOptions& options) {
    HRESULT hr = S_OK;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Source in;
        if (FAILED(hr = openSource(sourceFolder, sourceName, sourcePath, in))) return hr;
        bool changed = false;
        hr = copyInto(in, folder, name, where, options, changed);
        if (!changed) return hr;
    }
    return hr;
}

} // namespace

HRESULT copyFile(std::u16string_view source, std::u16string_view target, const CopyOptions& options) {
    RootFolder sourceFolder;
    std::u16string sourceName;
    if (HRESULT hr = openParentOfPath(source, sourceFolder, sourceName); FAILED(hr))
        return hr == hresultFromWin32(win32::ERROR_DIRECTORY) ? hresultFromWin32(win32::ERROR_PATH_NOT_FOUND) : hr;
    RootFolder folder;
    std::u16string name;
    if (HRESULT hr = openParentOfPath(target, folder, name); FAILED(hr)) return hr;
    return copyFrom(sourceFolder.fd(), native(sourceName), std::u16string(source), folder.fd(), native(name),
                    folder.path(), options);
}

HRESULT copyFile(const RootFolder& sourceRoot, std::u16string_view sourceRel, const RootFolder& targetRoot,
                 std::u16string_view targetRel, const CopyOptions& options) {
    UniqueFd sourceFolder;
    std::string sourceName;
    if (HRESULT hr = sourceRoot.openParent(sourceRel, sourceFolder, sourceName); FAILED(hr)) return hr;
    UniqueFd folder;
    std::string name;
    if (HRESULT hr = targetRoot.openParent(targetRel, folder, name); FAILED(hr)) return hr;
    return copyFrom(sourceFolder.get(), sourceName, sourceRoot.pathOf(sourceRel), folder.get(), name,
                    path::parent(targetRoot.pathOf(targetRel)), options);
}

} // namespace platform::fs
