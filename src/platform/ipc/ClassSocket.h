#pragma once
// Where the window of a class is reached: a Unix-domain socket named after the class in a
// folder only its user can enter (the runtime folder). Class names are encoded like lock names,
// so no name can reach outside the folder.
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace platform::ipc {

// Longest message name a sender may send (UTF-8 bytes).
constexpr std::size_t kMaxMessageBytes = 1024;

// <folder>/<encoded class>.wnd; empty for an empty class name.
std::string classSocketPath(const std::string& folder, std::u16string_view className);

// Fills a socket address with `path`: 0, or ERROR_FILENAME_EXCED_RANGE (206) when the path
// does not fit.
std::uint32_t socketAddress(const std::string& path, sockaddr_un& addr, socklen_t& len);

} // namespace platform::ipc
