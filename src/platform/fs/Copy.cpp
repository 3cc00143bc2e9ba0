#include "platform/fs/Copy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/Internal.h"
#include "platform/fs/PendingFile.h"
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

} // namespace

HRESULT copyFile(std::u16string_view source, std::u16string_view target, const CopyOptions& options) {
    std::string s = native(source), t = native(target);
    UniqueFd in(::open(s.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid()) return errorAt(errno, s);
    struct statx src{};
    if (int err = detail::statFd(in.get(), src)) return errorAt(err, s);
    if (!S_ISREG(src.stx_mode)) return E_ACCESSDENIED;
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);

    PendingFile out;
    HRESULT hr = out.create(target, options.replace, 0600);
    if (FAILED(hr)) return hr;

    int err = copyData(in.get(), out.fd(), src.stx_size, options.cancel);
    if (err == kCancelled) return hresultFromWin32(kErrorRequestAborted);
    if (err) return errorAt(err, t);

    std::uint32_t stored = 0;
    if ((err = detail::readStoredBitsFd(in.get(), stored))) return errorAt(err, s);
    if ((err = detail::writeStoredBitsFd(out.fd(), stored))) return errorAt(err, t);
    if (::fchmod(out.fd(), src.stx_mode & 0777) != 0) return errorAt(errno, t);
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(src.stx_mtime.tv_sec);
    times[1].tv_nsec = static_cast<long>(src.stx_mtime.tv_nsec);
    if (::futimens(out.fd(), times) != 0) return errorAt(errno, t);
    if (cancelled(options.cancel)) return hresultFromWin32(kErrorRequestAborted);

    hr = out.commit(CommitOptions{options.replace, options.nextName});
    if (FAILED(hr)) return hr;
    if (options.chosen) *options.chosen = out.committedPath();
    return S_OK;
}

} // namespace platform::fs
