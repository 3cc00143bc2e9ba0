#include "platform/fs/Copy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Rename.h"
#include "platform/handle/UniqueFd.h"

namespace platform::fs {

using detail::errorAt;
using detail::native;

namespace {

constexpr int kCancelled = -1;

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
        ssize_t n = 0;
        if (way == Way::Range) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kCopyChunkBytes, 0);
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
            n = ::sendfile(out, in, nullptr, kCopyChunkBytes);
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
            n = ::read(in, buffer.data(), buffer.size());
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
    }
}

// Removes the temp file unless it was renamed into place.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    void committed() { path_.clear(); }

private:
    std::string path_;
};

} // namespace

HRESULT copyFile(std::u16string_view source, std::u16string_view target, const CopyOptions& options) {
    std::string s = native(source), t = native(target);
    UniqueFd in(::open(s.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid()) return errorAt(errno, s);
    struct statx src{};
    if (int err = detail::statFd(in.get(), src)) return errorAt(err, s);
    if (!S_ISREG(src.stx_mode)) return E_ACCESSDENIED;
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);

    if (options.replace) {
        struct statx dst{};
        if (detail::statPath(t, false, dst) == 0) {
            if (S_ISDIR(dst.stx_mode)) return E_ACCESSDENIED;
            if (!S_ISLNK(dst.stx_mode) && detail::readOnlyMode(dst.stx_mode)) return E_ACCESSDENIED;
        }
    }

    UniqueFd out;
    std::string tempPath;
    for (int attempt = 0; !out.valid(); ++attempt) {
        tempPath = detail::tempNameBeside(t);
        out.reset(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!out.valid() && (errno != EEXIST || attempt > 100)) return errorAt(errno, tempPath);
    }
    TempFile temp(tempPath);

    int err = copyData(in.get(), out.get(), src.stx_size, options.cancel);
    if (err == kCancelled) return hresultFromWin32(kErrorRequestAborted);
    if (err) return errorAt(err, t);

    std::uint32_t stored = 0;
    if ((err = detail::readStoredBitsFd(in.get(), stored))) return errorAt(err, s);
    if ((err = detail::writeStoredBitsFd(out.get(), stored))) return errorAt(err, t);
    if (::fchmod(out.get(), src.stx_mode & 0777) != 0) return errorAt(errno, t);
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(src.stx_mtime.tv_sec);
    times[1].tv_nsec = static_cast<long>(src.stx_mtime.tv_nsec);
    if (::futimens(out.get(), times) != 0) return errorAt(errno, t);
    if (::fsync(out.get()) != 0) return errorAt(errno, t);
    if (::close(out.release()) != 0) return errorAt(errno, t);
    if (cancelled(options.cancel)) return hresultFromWin32(kErrorRequestAborted);

    std::u16string candidate(target);
    if (options.replace) {
        if ((err = detail::renameInto(temp.path(), t, true))) {
            if (err == EISDIR) return E_ACCESSDENIED;
            return errorAt(err, t);
        }
    } else {
        for (unsigned attempt = 1;; ) {
            err = detail::renameInto(temp.path(), native(candidate), false);
            if (err == 0) break;
            if (err != EEXIST || !options.nextName) return errorAt(err, native(candidate), ExistsAs::FileExists);
            candidate = options.nextName(++attempt);
            if (candidate.empty()) return hresultFromWin32(win32::ERROR_FILE_EXISTS);
        }
    }
    temp.committed();
    if (options.chosen) *options.chosen = candidate;
    return S_OK;
}

} // namespace platform::fs
