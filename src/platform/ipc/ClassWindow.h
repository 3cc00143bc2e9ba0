#pragma once
// The receiving end of messages sent to a window class: a listening socket named after the
// class. Only messages from the receiver's own user are handled; the sender's answer is written
// after the handler ran, so a sender knows its message took effect.
//
// Whoever creates the window must hold the lock that makes it the only receiver of its class
// (the program's single-instance mutex): a socket left by a receiver that died is replaced.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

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

    // Takes one waiting sender: 0 when its message was handled and answered, 259 when nobody
    // was waiting, 5 when the sender was another user (its connection is closed unanswered),
    // or the error of a sender that sent nothing usable in time.
    std::uint32_t dispatchOne(const Handler& handler);

    // Stops listening and removes the socket, when it is still the one we made.
    void close();

private:
    int fd_ = -1;
    std::string path_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

} // namespace platform::ipc
