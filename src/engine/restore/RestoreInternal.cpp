#include "engine/restore/RestoreInternal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>

#include "platform/error/Win32Error.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Listing.h"
#include "platform/text/Utf.h"

namespace restore_detail {

bool isOfHost(std::u16string_view remotePath, std::u16string_view hostPrefix) {
    // "\\pc2" must not claim the points of "\\pc22".
    return !hostPrefix.empty() && remotePath.size() > hostPrefix.size() &&
           remotePath.substr(0, hostPrefix.size()) == hostPrefix && remotePath[hostPrefix.size()] == u'\\';
}

HRESULT resolvePath(std::u16string_view path, std::u16string& resolved) {
    std::string utf8 = platform::toUtf8(path);
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(utf8.c_str(), nullptr), &std::free);
    if (!real) return platform::hresultFromErrnoAt(errno, utf8);
    resolved = platform::fromUtf8(real.get());
    return S_OK;
}

HRESULT lockPointFolder(std::u16string_view folder, std::shared_ptr<platform::UniqueFd>& lock) {
    std::string p = platform::toUtf8(folder);
    auto fd = std::make_shared<platform::UniqueFd>(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd->valid()) return platform::hresultFromErrnoAt(errno, p);
    // A file system without locks: the folder's age and contents are all a loader goes by.
    if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EBADF)
        return platform::hresultFromErrnoAt(errno, p);
    lock = std::move(fd);
    return S_OK;
}

bool pointFolderInUse(int taskFolder, const std::string& name) {
    // A run makes its folder and takes the lock right away; an empty one younger than this may
    // be one whose lock is a moment away.
    constexpr std::int64_t kBirthSeconds = 10;
    platform::UniqueFd fd(::openat(taskFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return true;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return true;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return true;
    if (static_cast<std::int64_t>(std::time(nullptr)) - static_cast<std::int64_t>(st.st_ctime) >= kBirthSeconds)
        return false;
    std::vector<std::string> names;
    return platform::fs::listNames(fd.get(), names) != 0 || names.empty();
}

HRESULT ensureFolder(std::u16string_view path) {
    HRESULT hr = platform::fs::createFolder(path);
    if (hr == hresultFromWin32(win32::ERROR_ALREADY_EXISTS) && platform::fs::isFolder(path)) return S_OK;
    return hr;
}

} // namespace restore_detail
