/*
 * Reads or writes a file through one descriptor, which is -1 while nothing is open. The open call
 * sets writing_, and read and write refuse the wrong direction. Opening reports failure by a
 * result code, write and close by an exception.
 */
#include "common/archive/ArchiveFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "common/archive/ArchiveException.h"
#include "common/archive/FileIo.h"
#include "platform/error/Win32Error.h"
#include "platform/text/Utf.h"

namespace {

HRESULT openAt(std::u16string_view path, int flags, int& fd) {
    std::string p = platform::toUtf8(path);
    if (p.empty()) return hresultFromWin32(win32::ERROR_PATH_NOT_FOUND);
    // O_CLOEXEC keeps the descriptor out of programs started by exec. The mode 0666 counts only
    // when the file is created, and the umask narrows it.
    int f = ::open(p.c_str(), flags | O_CLOEXEC, 0666);
    if (f < 0) return platform::hresultFromErrnoAt(errno, p, platform::ExistsAs::FileExists);
    // Set only on success, so after a failed open fd_ is still -1 and another open may follow.
    fd = f;
    return S_OK;
}

} // namespace

CArchiveFile::~CArchiveFile() {
    if (fd_ >= 0) ::close(fd_);
}

HRESULT CArchiveFile::openRead(std::u16string_view path) {
    // Opening over an open file would lose its descriptor without closing it.
    if (fd_ >= 0) return hresultFromWin32(win32::ERROR_INVALID_HANDLE);
    writing_ = false;
    return openAt(path, O_RDONLY, fd_);
}

HRESULT CArchiveFile::openWrite(std::u16string_view path) {
    if (fd_ >= 0) return hresultFromWin32(win32::ERROR_INVALID_HANDLE);
    writing_ = true;
    return openAt(path, O_WRONLY | O_CREAT | O_TRUNC, fd_);
}

std::size_t CArchiveFile::read(void* buffer, std::size_t size) {
    if (fd_ < 0) throw CArchiveException(CArchiveException::Cause::closed);
    if (writing_) throw CArchiveException(CArchiveException::Cause::readWhileStoring);
    return archive_io::readFull(fd_, buffer, size);
}

void CArchiveFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) throw CArchiveException(CArchiveException::Cause::closed);
    if (!writing_) throw CArchiveException(CArchiveException::Cause::writeWhileLoading);
    if (std::uint32_t err = archive_io::writeFull(fd_, data, size))
        throw CArchiveException(CArchiveException::Cause::writeFailed, err);
}

void CArchiveFile::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    // Cleared before the close, so that after a throw the destructor does not close a number that
    // may by then belong to another file.
    fd_ = -1;
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    if (::close(fd) != 0 && errno != EINTR && writing_)
        throw CArchiveException(CArchiveException::Cause::writeFailed, platform::win32FromErrno(errno));
}
