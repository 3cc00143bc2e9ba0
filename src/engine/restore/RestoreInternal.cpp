#include "engine/restore/RestoreInternal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>

#include "common/ResultCodes.h"
#include "platform/error/Win32Error.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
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
    // Taken by a loader that thought it left over (it removes it), or gone already: the
    // caller draws another stamp. A file system without locks keeps loaders from ever
    // taking a folder for a leftover.
    if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EBADF)
        return E_ALREADY_EXISTS;
    lock = std::move(fd);
    return S_OK;
}

bool pointFolderInUse(int taskFolder, const std::string& name, platform::UniqueFd& lock) {
    lock.reset(::openat(taskFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.valid()) return true;
    // A run that comes after us finds the folder taken and draws another stamp.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return true;
    // A run writes its description before it lets go of its folder.
    struct stat st{};
    return ::fstatat(taskFolder, (name + ".REP").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isStampName(std::u16string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool isMissing(HRESULT hr) { return hr == E_FILE_NOT_FOUND || hr == E_PATH_NOT_FOUND; }

HRESULT ensureFolder(std::u16string_view path) {
    HRESULT hr = platform::fs::createFolder(path);
    if (hr == hresultFromWin32(win32::ERROR_ALREADY_EXISTS) && platform::fs::isFolder(path)) return S_OK;
    return hr;
}

} // namespace restore_detail
