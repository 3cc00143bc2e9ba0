/*
 * Turns a folder and class name into a socket path and then into a socket address, so sender and
 * receiver arrive at the same place.
 */
#include "platform/ipc/ClassSocket.h"

#include <cstddef>
#include <cstring>

#include "platform/error/HResult.h"
#include "platform/lock/LockName.h"

namespace platform::ipc {

std::string classSocketPath(const std::string& folder, std::u16string_view className) {
    if (className.empty() || folder.empty()) return {};
    std::string name = platform::lock::encodeLockName(className) + ".wnd";
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::uint32_t socketAddress(const std::string& path, sockaddr_un& addr, socklen_t& len) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // Also catches the empty path classSocketPath returns for an empty class or folder.
    if (path.empty() || path.find('\0') != std::string::npos) return win32::ERROR_INVALID_PARAMETER;
    // Equal length is refused too, since the closing zero needs a byte.
    if (path.size() >= sizeof addr.sun_path) return win32::ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(addr.sun_path, path.data(), path.size());
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return 0;
}

} // namespace platform::ipc
