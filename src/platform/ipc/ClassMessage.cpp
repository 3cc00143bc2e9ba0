/*
 * Delivers one message to a class's socket and waits for a four-byte answer. The socket does not
 * block, so the waiting happens in the connect retry loop and in poll, both measured against a
 * single deadline. Since the receiver answers after its handler has run, a timeout does not prove
 * that the message went unhandled.
 */
#include "platform/ipc/ClassMessage.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/error/Win32Error.h"
#include "platform/folders/KnownFolders.h"
#include "platform/ipc/ClassSocket.h"
#include "platform/handle/UniqueFd.h"
#include "platform/text/Utf.h"

namespace platform::ipc {

namespace {

using Clock = std::chrono::steady_clock;


// Never negative, because poll takes a negative timeout as waiting forever. Less than one
// millisecond left counts as 0.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

std::uint32_t sendClassMessage(std::u16string_view className, std::u16string_view message, std::uint32_t timeoutMs,
                               std::uint32_t* answer) {
    std::string folder = platform::runtimeFolder();
    // Without a runtime folder there can be no window in it, so the caller gets the same answer as
    // for a missing one.
    if (folder.empty()) return win32::ERROR_FILE_NOT_FOUND;
    return sendClassMessage(folder, className, message, timeoutMs, answer);
}

std::uint32_t sendClassMessage(const std::string& folder, std::u16string_view className, std::u16string_view message,
                               std::uint32_t timeoutMs, std::uint32_t* answer) {
    std::string bytes = platform::toUtf8(message);
    if (className.empty() || bytes.empty() || bytes.size() > kMaxMessageBytes) return win32::ERROR_INVALID_PARAMETER;
    sockaddr_un addr{};
    socklen_t len = 0;
    if (std::uint32_t err = socketAddress(classSocketPath(folder, className), addr, len)) return err;
    // One deadline covers connecting and answering: of 1000 ms, a connect that took 300 leaves 700
    // for the reply.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return win32FromErrno(errno);
    // A full backlog answers EAGAIN rather than blocking; try again until the deadline.
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
        int err = errno;
        // Either there is no socket file, or one is left with nobody listening; both mean no
        // window, so retrying is pointless.
        if (err == ENOENT || err == ECONNREFUSED || err == ENOTDIR) return win32::ERROR_FILE_NOT_FOUND;
        if (err != EAGAIN && err != EINTR) return win32FromErrno(err);
        if (remainingMs(deadline) == 0) return win32::ERROR_TIMEOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ssize_t sent = -1;
    do {
        // On a SOCK_SEQPACKET socket one send is one message, so the length needs no prefix.
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that could end the
        // process.
        sent = ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return errno == EPIPE || errno == ECONNRESET ? win32::ERROR_BROKEN_PIPE : win32FromErrno(errno);

    unsigned char reply[4] = {};
    while (true) {
        pollfd p{fd.get(), POLLIN, 0};
        int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return win32FromErrno(errno);
        if (ready == 0) return win32::ERROR_TIMEOUT;
        ssize_t n = ::recv(fd.get(), reply, sizeof reply, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0 && errno == ECONNRESET) return win32::ERROR_BROKEN_PIPE;
        if (n < 0) return win32FromErrno(errno);
        // A count of 0 means the receiver closed without answering.
        if (n != static_cast<ssize_t>(sizeof reply)) return win32::ERROR_BROKEN_PIPE;
        break;
    }
    // Lowest byte first, as ClassWindow writes it: the bytes 1, 2, 0, 0 give 513.
    if (answer)
        *answer = static_cast<std::uint32_t>(reply[0]) | static_cast<std::uint32_t>(reply[1]) << 8 |
                  static_cast<std::uint32_t>(reply[2]) << 16 | static_cast<std::uint32_t>(reply[3]) << 24;
    return 0;
}

} // namespace platform::ipc
