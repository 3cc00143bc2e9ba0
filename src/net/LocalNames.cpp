/*
 * Reads the computer's name and the account name of the process's effective user from the system,
 * and converts both from UTF-8. The combined read asks for the computer first and skips the user
 * if that fails.
 */
#include "net/LocalNames.h"

#include <cerrno>
#include <climits>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "common/log/DebugLog.h"
#include "platform/error/Win32Error.h"
#include "platform/text/Utf.h"

namespace {

// The passwd entry of the process's user; errno-shaped result.
int ownAccount(passwd& pw, std::vector<char>& buffer) {
    // The strings pw points to lie in this buffer, so the caller must keep it while it reads pw.
    buffer.assign(16384, 0);
    passwd* found = nullptr;
    int rc = ::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found);
    if (rc != 0) return rc;
    // A user without an entry gives return code 0 and a null result, which becomes ENOENT here.
    return found ? 0 : ENOENT;
}

} // namespace

HRESULT getLocalComputerName(std::u16string& name) {
    char host[HOST_NAME_MAX + 1] = {};
    // One byte is held back so the array still ends in zero when the name fills it.
    if (::gethostname(host, sizeof host - 1) != 0)
        return LOG_FAILED(u" (getLocalComputerName)", platform::hresultFromErrno(errno));
    std::string label(host);
    // Keeps the first label only: "pc1.lan" becomes "pc1", and a name starting with a dot becomes
    // empty and fails below.
    if (auto dot = label.find('.'); dot != std::string::npos) label.resize(dot);
    if (label.empty()) return LOG_FAILED(u" (getLocalComputerName)", hresultFromWin32(win32::ERROR_INVALID_NAME));
    name = platform::fromUtf8(label);
    return S_OK;
}

HRESULT getLocalUserName(std::u16string& name) {
    passwd pw{};
    std::vector<char> buffer;
    if (int err = ownAccount(pw, buffer)) return LOG_FAILED(u" (getLocalUserName)", platform::hresultFromErrno(err));
    if (!pw.pw_name || !*pw.pw_name) return LOG_FAILED(u" (getLocalUserName)", hresultFromWin32(win32::ERROR_INVALID_NAME));
    name = platform::fromUtf8(pw.pw_name);
    return S_OK;
}

HRESULT readLocalNames(LocalNames& names) {
    HRESULT hr = getLocalComputerName(names.computer);
    if (SUCCEEDED(hr)) hr = getLocalUserName(names.user);
    return hr;
}
