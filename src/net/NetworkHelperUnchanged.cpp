// File bodies sent as one state of their file: the check after the last read, before the last
// piece goes.
#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

#include "common/log/DebugLog.h"
#include "net/NetworkHelper.h"
#include "platform/error/Win32Error.h"
#include "platform/text/Utf.h"

namespace NetworkHelper {

HRESULT sourceChanged() { return hresultFromWin32(win32::ERROR_SHARING_VIOLATION); }

SourceCheck stillAt(int folderFd, const std::u16string& name) {
    return [folderFd, native = platform::toUtf8(name)](int fd) {
        platform::fs::FileVersion there, open;
        return platform::fs::versionAt(folderFd, native, false, there) == 0 &&
               platform::fs::versionOf(fd, open) == 0 && there.sameFile(open);
    };
}

SourceCheck reopenedBy(const SourceOpener& open) {
    return [&open](int fd) {
        platform::UniqueFd again;
        platform::fs::FileVersion now, first;
        return SUCCEEDED(open(again)) && platform::fs::versionOf(again.get(), now) == 0 &&
               platform::fs::versionOf(fd, first) == 0 && now.sameFile(first);
    };
}

bool keptVersion(int fd, const platform::fs::FileVersion& opened, const SourceCheck& stillNamed) {
    // The name first: the file's own state is the last thing looked at.
    platform::fs::FileVersion now;
    if ((!stillNamed || stillNamed(fd)) && platform::fs::versionOf(fd, now) == 0 && now == opened) return true;
    LOG_ERR(u" (NetworkHelper::keptVersion)", u"The file changed while it was sent; its body is not completed");
    return false;
}

bool appendBody(int fileFd, std::uint64_t size, std::vector<std::uint8_t>& out) {
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fileFd, out.data() + at + done, static_cast<std::size_t>(size) - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out.resize(at);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

HRESULT transmitUnchanged(int fileFd, const WireEndpoint& to, const platform::fs::FileVersion& opened,
                          const SourceCheck& stillNamed, std::uint64_t pieceThreshold) {
    constexpr const char16_t* kMethod = u" (NetworkHelper::transmitUnchanged)";
    const std::uint64_t size = opened.size;
    const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(size, kPieceBytes));
    RETURN_IF_FAILED(kMethod, transmitFile(fileFd, to, size - tail, pieceThreshold));
    // The last piece is read before the file is looked at again: once it is, every byte sent
    // was read from the state the check finds.
    std::uint8_t last[kPieceBytes];
    for (std::size_t got = 0; got < tail;) {
        ssize_t n = ::pread(fileFd, last + got, tail - got, static_cast<off_t>(size - tail + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LOG_FAILED(kMethod, platform::hresultFromErrno(errno));
        if (n == 0) return LOG_FAILED(kMethod, sourceChanged());   // cut short meanwhile
        got += static_cast<std::size_t>(n);
    }
    if (!keptVersion(fileFd, opened, stillNamed)) return sourceChanged();
    if (tail > 0) RETURN_IF_FAILED(kMethod, sendBuffer(to, last, tail));
    return S_OK;
}

} // namespace NetworkHelper
