#include "engine/restore/RestoreInternal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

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

HRESULT ensureFolder(std::u16string_view path) {
    HRESULT hr = platform::fs::createFolder(path);
    if (hr == hresultFromWin32(win32::ERROR_ALREADY_EXISTS) && platform::fs::isFolder(path)) return S_OK;
    return hr;
}

} // namespace restore_detail
