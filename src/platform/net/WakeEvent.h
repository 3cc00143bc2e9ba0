#pragma once
// An eventfd that a thread can poll beside its sockets and that any other thread can signal.
// Once signalled it stays readable: a wake-up is never lost to a wait that starts later.
namespace platform::net {

class WakeEvent {
public:
    // Throws nothing; an event that could not be made reports valid() false.
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void signal();
    bool signalled() const;
    // Makes the event quiet again, for an owner that reuses it.
    void reset();

private:
    int fd_ = -1;
};

} // namespace platform::net
