/*
 * Replaces a small text file as a whole: it takes an exclusive flock, lets the caller's callback
 * build the new text, then writes and syncs a temp file and renames it over the target.
 */
#include "msgstore/api/LockedRewrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/error/Win32Error.h"
#include "platform/handle/UniqueFd.h"

namespace msgstore {

HRESULT rewriteUnderLock(const std::string& lockPath, const std::string& target,
                         const std::function<HRESULT(std::string& text)>& build) {
    // The lock sits on a file of its own because the rename gives the target a new inode, which a
    // lock on the old one would not cover.
    platform::UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.valid()) return platform::hresultFromErrno(errno);
    if (::flock(lock.get(), LOCK_EX) != 0) return platform::hresultFromErrno(errno);
    std::string text;
    HRESULT hr = build(text);
    if (FAILED(hr)) return hr;
    std::string tmp = target + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return platform::hresultFromErrno(errno);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fflush comes first, since fsync does not see text still in the stdio buffer.
    ok = (std::fflush(f) == 0) && ok && ::fsync(fileno(f)) == 0;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), target.c_str()) != 0) {
        hr = platform::hresultFromErrno(errno ? errno : EIO);
        std::remove(tmp.c_str());
        return hr;
    }
    return S_OK;
}

} // namespace msgstore
