#pragma once
// One connection request while it is put to the server's user. The TCP front withdraws it when
// its connection ends or when it went unanswered too long; the prompt that shows it then closes
// it as denied, and the connection's thread goes on. Shared by the thread that asks, the front
// that watches and the prompt that shows it.
#include <functional>
#include <mutex>

class ConnectQuestion {
public:
    enum class Reason {
        Ended,        // its connection ended
        Unanswered,   // its time was up
    };

    // How the prompt closes what it shows. Run once, on the withdrawing thread (on this one when
    // the question was withdrawn already); it must not wait for the asking thread.
    void onWithdraw(std::function<void()> close);
    // From any thread; later calls change nothing.
    void withdraw(Reason reason);
    bool withdrawn() const;
    // Why it was withdrawn, once it was.
    Reason reason() const;

private:
    mutable std::mutex mutex_;
    bool withdrawn_ = false;
    Reason reason_ = Reason::Ended;
    std::function<void()> close_;
};
