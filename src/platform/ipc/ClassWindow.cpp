/*
 * Receives messages for a window class over a listening Unix socket, driven by the owner's poll
 * loop. The owner collects descriptors and a timeout, polls, then calls serve(), which accepts new
 * connections into pending_ and tries to read each one once. A sender leaves pending_ when it is
 * answered, fails or runs out of time, and erasing it closes its connection. The object owns both
 * the descriptor and the socket file, so a move hands over both.
 */
#include "platform/ipc/ClassWindow.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/error/Win32Error.h"
#include "platform/folders/KnownFolders.h"
#include "platform/ipc/ClassSocket.h"
#include "platform/handle/UniqueFd.h"
#include "platform/text/Utf.h"

namespace platform::ipc {

namespace {

// When this many connections wait unaccepted, further senders get EAGAIN and retry until their
// deadline.
constexpr int kBacklog = 16;


} // namespace

ClassWindow::~ClassWindow() { close(); }

// The source is left with fd_ at -1, so its destructor neither closes the descriptor nor removes
// the socket file.
ClassWindow::ClassWindow(ClassWindow&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)), path_(std::move(other.path_)),
      dev_(other.dev_), ino_(other.ino_) {}

ClassWindow& ClassWindow::operator=(ClassWindow&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        pending_ = std::move(other.pending_);
        path_ = std::move(other.path_);
        dev_ = other.dev_;
        ino_ = other.ino_;
    }
    return *this;
}

std::uint32_t ClassWindow::create(std::u16string_view className, ClassWindow& out) {
    std::string folder = platform::runtimeFolder();
    if (folder.empty()) return win32::ERROR_PATH_NOT_FOUND;
    return create(folder, className, out);
}

std::uint32_t ClassWindow::create(const std::string& folder, std::u16string_view className, ClassWindow& out) {
    // Done first, so `out` is closed even when this call fails, and its old socket file does not
    // stand in the way of the same class.
    out.close();
    if (className.empty()) return win32::ERROR_INVALID_PARAMETER;
    std::string path = classSocketPath(folder, className);
    sockaddr_un addr{};
    socklen_t len = 0;
    if (std::uint32_t err = socketAddress(path, addr, len)) return err;

    // A socket left by a receiver that died; we hold the class's lock, so it is nobody's now.
    struct stat st{};
    // lstat does not follow a symbolic link, so a link under this name is refused as not a socket.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return win32::ERROR_ALREADY_EXISTS;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return win32FromErrno(errno);
    } else if (errno != ENOENT) {
        return win32FromErrnoAt(errno, path);
    }

    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return win32FromErrno(errno);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0) return win32FromErrnoAt(errno, path);
    // The second lstat notes the device and inode of the file bind just made; close() needs them
    // to recognise it.
    if (::listen(fd.get(), kBacklog) != 0 || ::lstat(path.c_str(), &st) != 0) {
        int err = errno;
        ::unlink(path.c_str());
        return win32FromErrno(err);
    }
    out.fd_ = fd.release();
    out.path_ = std::move(path);
    out.dev_ = st.st_dev;
    out.ino_ = st.st_ino;
    return 0;
}

// Senders still pending are dropped unanswered. A second call does nothing more, as fd_ is then
// -1.
void ClassWindow::close() {
    pending_.clear();
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    struct stat st{};
    // Another receiver may have replaced the file under the same path; its inode differs, and
    // removing it would cut that receiver off.
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
    path_.clear();
}

void ClassWindow::addPollFds(std::vector<pollfd>& fds) const {
    if (fd_ < 0) return;
    fds.push_back(pollfd{fd_, POLLIN, 0});
    for (const Sender& s : pending_) fds.push_back(pollfd{s.fd.get(), POLLIN, 0});
}

int ClassWindow::pollTimeoutMs() const {
    if (pending_.empty()) return -1;
    auto first = pending_.front().deadline;
    for (const Sender& s : pending_) first = std::min(first, s.deadline);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first - std::chrono::steady_clock::now()).count();
    // Rounded up, because the cast drops fractions: with 4.7 ms left, waiting 4 would wake the
    // owner before the deadline and make it poll again for nothing.
    return left > 0 ? static_cast<int>(left) + 1 : 0;
}

void ClassWindow::acceptWaiting() {
    for (;;) {
        // The flags are given again because accepted sockets do not inherit them from the
        // listening one.
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // nobody else waiting (EAGAIN), or nothing to take now
        }
        UniqueFd conn(c);
        // The kernel recorded who connected; the runtime folder keeps others out, this makes sure.
        ucred cred{};
        socklen_t credLen = sizeof cred;
        if (::getsockopt(conn.get(), SOL_SOCKET, SO_PEERCRED, &cred, &credLen) != 0 || credLen != sizeof cred ||
            cred.uid != ::geteuid())
            continue;
        // New senders are appended, so the front is the oldest.
        if (pending_.size() >= kMaxPendingSenders) pending_.erase(pending_.begin());
        pending_.push_back(Sender{std::move(conn), std::chrono::steady_clock::now() +
                                                       std::chrono::milliseconds(kMessageBudgetMs)});
    }
}

bool ClassWindow::readSender(Sender& sender, const Handler& handler, std::size_t& handled) {
    // The extra byte reveals overlong messages: recv cuts a longer one to the buffer, so 1025
    // bytes received means more than the 1024 allowed.
    std::vector<char> buf(kMaxMessageBytes + 1);
    ssize_t n;
    do {
        n = ::recv(sender.fd.get(), buf.data(), buf.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) return true;
        // Checked only when nothing could be read, so a message that has already arrived is still
        // handled after the deadline.
        return std::chrono::steady_clock::now() >= sender.deadline;
    }
    if (n == 0 || static_cast<std::size_t>(n) > kMaxMessageBytes) return true;
    std::u16string message = platform::fromUtf8(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    // The handler must not close or move this window: `sender` refers into pending_ and is used
    // again for the reply. Without a handler the answer is 0 and the message still counts as
    // handled.
    std::uint32_t answer = handler ? handler(message) : 0;
    ++handled;
    unsigned char reply[4] = {static_cast<unsigned char>(answer), static_cast<unsigned char>(answer >> 8),
                              static_cast<unsigned char>(answer >> 16), static_cast<unsigned char>(answer >> 24)};
    // A sender that gave up meanwhile is no failure of ours.
    ::send(sender.fd.get(), reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
    return true;
}

std::size_t ClassWindow::serve(const Handler& handler) {
    if (fd_ < 0) return 0;
    // Accepting first lets a sender that has already sent its message be answered in this same
    // call.
    acceptWaiting();
    std::size_t handled = 0;
    for (std::size_t i = 0; i < pending_.size();) {
        // After an erase the next sender sits at index i, so i advances only when the sender
        // stays.
        if (readSender(pending_[i], handler, handled))
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    return handled;
}

} // namespace platform::ipc
