#include "platform/fs/PendingFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/AttributeStore.h"
#include "platform/fs/Internal.h"
#include "platform/fs/Rename.h"

namespace platform::fs {

using detail::errorAt;
using detail::native;

namespace {

constexpr int kMaxTempAttempts = 100;

// What a replacing write may not overwrite: a folder, or a read-only file (not a link, which
// is replaced as the link itself).
HRESULT checkReplaceable(int dirfd, const std::string& target) {
    struct statx st{};
    if (detail::statAt(dirfd, target.c_str(), false, st) != 0) return S_OK;
    if (S_ISDIR(st.stx_mode)) return E_ACCESSDENIED;
    if (!S_ISLNK(st.stx_mode) && detail::readOnlyMode(st.stx_mode)) return E_ACCESSDENIED;
    return S_OK;
}

} // namespace

PendingFile::~PendingFile() { abandon(); }

int PendingFile::folderFd() const { return folder_.valid() ? folder_.get() : AT_FDCWD; }

HRESULT PendingFile::create(std::u16string_view target, bool replace, unsigned mode) {
    abandon();
    folder_.reset();
    return createTemp(native(target), target, replace, mode);
}

HRESULT PendingFile::createAt(int folderFd, std::u16string_view name, bool replace, unsigned mode) {
    abandon();
    folder_.reset();
    if (name.empty() || name == u"." || name == u".." || name.find(u'/') != std::u16string_view::npos)
        return E_INVALIDARG;
    folder_.reset(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (!folder_.valid()) return hresultFromErrno(errno);
    return createTemp(native(name), name, replace, mode);
}

HRESULT PendingFile::createTemp(const std::string& t, std::u16string_view target, bool replace, unsigned mode) {
    if (replace) {
        HRESULT hr = checkReplaceable(folderFd(), t);
        if (FAILED(hr)) return hr;
    }
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
        std::string temp = detail::tempNameBeside(t);
        fd_.reset(::openat(folderFd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd_.valid()) {
            temp_ = std::move(temp);
            target_ = std::u16string(target);
            committed_.clear();
            return S_OK;
        }
        if (errno != EEXIST) return errorAt(errno, temp);
    }
    return hresultFromWin32(win32::ERROR_FILE_EXISTS);
}

HRESULT PendingFile::write(const void* data, std::size_t size) {
    if (!fd_.valid()) return hresultFromWin32(win32::ERROR_INVALID_HANDLE);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_.get(), p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errorAt(errno, temp_);
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return S_OK;
}

HRESULT PendingFile::commit(const CommitOptions& options) {
    if (!fd_.valid()) return hresultFromWin32(win32::ERROR_INVALID_HANDLE);
    if (::fsync(fd_.get()) != 0) return errorAt(errno, temp_);
    if (fd_.close() != 0) return errorAt(errno, temp_);
    std::u16string candidate = target_;
    if (options.replace) {
        HRESULT hr = checkReplaceable(folderFd(), native(candidate));
        if (FAILED(hr)) return hr;
        if (int err = detail::renameIntoAt(folderFd(), temp_, native(candidate), true))
            return err == EISDIR ? E_ACCESSDENIED : errorAt(err, native(candidate));
    } else {
        for (unsigned attempt = 1;;) {
            int err = detail::renameIntoAt(folderFd(), temp_, native(candidate), false);
            if (err == 0) break;
            if (err != EEXIST || !options.nextName) return errorAt(err, native(candidate), ExistsAs::FileExists);
            candidate = options.nextName(++attempt);
            if (candidate.empty()) return hresultFromWin32(win32::ERROR_FILE_EXISTS);
        }
    }
    temp_.clear();
    committed_ = std::move(candidate);
    return S_OK;
}

void PendingFile::abandon() {
    fd_.reset();
    if (!temp_.empty()) {
        ::unlinkat(folderFd(), temp_.c_str(), 0);
        temp_.clear();
    }
}

} // namespace platform::fs
