/*
 * Writes new content to a temp file beside the target and puts it in place by a rename, so the
 * target's path leads to the old content or the new, not to a part. The order is open, any number
 * of writes, then commit. The destructor abandons what was not committed. temp_ names the file
 * still to be removed, and writeError_ keeps the first write failure.
 */
#include "common/archive/AtomicArchiveFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#include "common/archive/ArchiveException.h"
#include "common/archive/FileIo.h"
#include "platform/error/Win32Error.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace {

// Keeps the temp name within the 255-byte limit of a name, however long the target's is.
constexpr std::size_t kMaxNamePart = 200;

std::string tempName(const std::string& targetName, std::uint32_t salt) {
    char suffix[16];
    // The suffix takes 13 characters and a zero. With the leading dot and at most 200 bytes of
    // name, the result stays within 214 bytes.
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(salt));
    return "." + targetName.substr(0, kMaxNamePart) + suffix;
}

} // namespace

CAtomicArchiveFile::~CAtomicArchiveFile() { abandon(); }

HRESULT CAtomicArchiveFile::open(std::u16string_view target, unsigned mode) {
    if (fd_ >= 0) return hresultFromWin32(win32::ERROR_INVALID_HANDLE);
    std::u16string name = platform::path::name(target);
    if (name.empty()) return hresultFromWin32(win32::ERROR_INVALID_NAME);
    // The temp file goes into the target's own folder because rename cannot cross file systems.
    std::u16string folder = platform::path::parent(target);
    std::string nameUtf8 = platform::toUtf8(name);

    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = platform::toUtf8(platform::path::join(folder, platform::fromUtf8(tempName(nameUtf8, rd()))));
        // O_EXCL fails with EEXIST when the name is taken, so another writer's temp file is never
        // opened; the loop then tries a new salt. Other errors end it at once.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = std::move(temp);
            target_ = platform::toUtf8(target);
            writeError_ = 0;
            return S_OK;
        }
        if (errno != EEXIST) return platform::hresultFromErrnoAt(errno, temp, platform::ExistsAs::FileExists);
    }
    return hresultFromWin32(win32::ERROR_FILE_EXISTS);
}

std::size_t CAtomicArchiveFile::read(void*, std::size_t) {
    throw CArchiveException(CArchiveException::Cause::readWhileStoring);
}

void CAtomicArchiveFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) throw CArchiveException(CArchiveException::Cause::closed);
    if (writeError_ != 0) throw CArchiveException(CArchiveException::Cause::writeFailed, writeError_);
    if (std::uint32_t err = archive_io::writeFull(fd_, data, size)) {
        // Part of the bytes may be in the file; nothing written after this may be committed.
        writeError_ = err;
        throw CArchiveException(CArchiveException::Cause::writeFailed, err);
    }
}

void CAtomicArchiveFile::commit() {
    if (fd_ < 0) throw CArchiveException(CArchiveException::Cause::closed);
    // Blocks the commit even when the caller caught the exception from write.
    if (writeError_ != 0) fail(writeError_);
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on incomplete content.
    if (::fsync(fd_) != 0) fail(platform::win32FromErrno(errno));
    int fd = fd_;
    // With fd_ cleared, a failure from here on makes abandon only remove the temp file, not close
    // the descriptor twice.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) fail(platform::win32FromErrno(errno));
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(platform::win32FromErrnoAt(errno, target_));
    // After the rename no temp file is left; an empty temp_ tells abandon so.
    temp_.clear();
    target_.clear();
}

void CAtomicArchiveFile::abandon() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    target_.clear();
    writeError_ = 0;
}

// The error comes by value, so it survives abandon setting writeError_ to 0.
void CAtomicArchiveFile::fail(std::uint32_t win32) {
    abandon();
    throw CArchiveException(CArchiveException::Cause::writeFailed, win32);
}
