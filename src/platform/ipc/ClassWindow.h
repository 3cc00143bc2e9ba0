#pragma once
// The receiving end of messages sent to a window class: a listening socket named after the
// class. Only messages from the receiver's own user are handled; the sender's answer is written
// after the handler ran, so a sender knows its message took effect.
//
// Whoever creates the window must hold the lock that makes it the only receiver of its class
// (the program's single-instance mutex): a socket left by a receiver that died is replaced.
//
// Nothing here ever waits: the owner polls the descriptors addPollFds gives together with its
// own and calls serve(), so a sender that connects and says nothing, or says it slowly, never
// holds up the owner's timers or other senders. Each sender has kMessageBudgetMs to deliver.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/handle/UniqueFd.h"

namespace platform::ipc {

class ClassWindow {
public:
    // The handler gets the message name and returns the answer for the sender.
    using Handler = std::function<std::uint32_t(std::u16string_view message)>;

    ClassWindow() = default;
    ~ClassWindow();
    ClassWindow(ClassWindow&& other) noexcept;
    ClassWindow& operator=(ClassWindow&& other) noexcept;
    ClassWindow(const ClassWindow&) = delete;
    ClassWindow& operator=(const ClassWindow&) = delete;

    // Listens for the class in the runtime folder, or in `folder`. Returns 0 or a Win32 error:
    // 87 for an empty name, 183 when something other than a socket has the name, 206 when
    // the path is too long for a socket, 3 without a runtime folder.
    static std::uint32_t create(std::u16string_view className, ClassWindow& out);
    static std::uint32_t create(const std::string& folder, std::u16string_view className, ClassWindow& out);

    bool isOpen() const { return fd_ >= 0; }
    // The listening descriptor, to wait on for readability.
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // A sender has this long from connecting to deliver its message; then it is closed.
    static constexpr int kMessageBudgetMs = 1000;
    // Senders still being read at once; a new one beyond this closes the oldest.
    static constexpr std::size_t kMaxPendingSenders = 64;

    // Appends the descriptors to wait on for reading: the listening socket and every sender
    // still being read.
    void addPollFds(std::vector<pollfd>& fds) const;
    // How long a poll may wait before a sender runs out of its time; -1 when none is waiting.
    int pollTimeoutMs() const;
    // Takes every waiting sender and reads what each has sent, without waiting: a complete
    // message is handled and answered; a sender of another user (checked when it connects) is
    // closed unanswered, as is one past its time or one that sent something unusable. Returns
    // how many messages were handled.
    std::size_t serve(const Handler& handler);
    std::size_t pendingSenders() const { return pending_.size(); }

    // Stops listening and removes the socket, when it is still the one we made.
    void close();

private:
    struct Sender {
        UniqueFd fd;
        std::chrono::steady_clock::time_point deadline;
    };
    void acceptWaiting();
    // True when the sender is done with (answered, refused or failed); false while it may still send.
    bool readSender(Sender& sender, const Handler& handler, std::size_t& handled);

    int fd_ = -1;
    std::vector<Sender> pending_;
    std::string path_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

} // namespace platform::ipc
