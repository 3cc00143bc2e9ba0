#include "scheduler/SchedulerProgram.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

#include "common/log/DebugLog.h"
#include "engine/schedule/SchedulerProfile.h"
#include "engine/schedule/SchedulerWindow.h"
#include "platform/error/Win32Error.h"
#include "platform/ipc/ClassWindow.h"
#include "platform/lock/NamedMutex.h"
#include "scheduler/ClientStarter.h"
#include "scheduler/Scheduler.h"

namespace {

constexpr char16_t kSchedulerMutex[] = u"BRIMVALE_Duvanel_V2_Scheduler_Mutex";
constexpr auto kTick = std::chrono::milliseconds(10000);

// SIGTERM and SIGINT end the program (its File > Exit); SIGCHLD says a client ended. All three
// arrive through a descriptor, in the loop, never in a handler.
class SignalChannel {
public:
    SignalChannel() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGCHLD);
        if (::sigprocmask(SIG_BLOCK, &set_, &old_) == 0) {
            blocked_ = true;
            fd_ = ::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
        }
    }
    ~SignalChannel() {
        if (fd_ >= 0) ::close(fd_);
        if (blocked_) ::sigprocmask(SIG_SETMASK, &old_, nullptr);
    }
    SignalChannel(const SignalChannel&) = delete;
    SignalChannel& operator=(const SignalChannel&) = delete;

    int fd() const { return fd_; }
    // Drains the pending signals, never waiting; true once one of them asked us to end. Asked
    // in the middle of long work too, so an end is never held up by it.
    bool endRequested() {
        signalfd_siginfo info{};
        while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) end_ = true;
        return end_;
    }

private:
    sigset_t set_{}, old_{};
    bool blocked_ = false;
    bool end_ = false;
    int fd_ = -1;
};

} // namespace

int runSchedulerProgram() {
    // Fixed at start: the schedule file's path (empty, after a logged failure, when there is no
    // application-data folder) and the moment the scheduler started.
    std::u16string path;
    CSchedulerProfile::GetSchedulerSettingsPath(path);
    const std::int64_t schedulerStart = static_cast<std::int64_t>(std::time(nullptr));
    SignalChannel signals;
    if (signals.fd() < 0) {
        LOG_FAILED(u" (runSchedulerProgram)", E_FAIL);
        return 0;
    }

    // One scheduler per user; a second one ends at once.
    platform::lock::NamedMutex mutex;
    bool existed = false;
    if (platform::lock::NamedMutex::create(kSchedulerMutex, true, mutex, existed) != 0 || existed) return 0;

    // Only the holder of the mutex listens, so the window of the class is always ours.
    platform::ipc::ClassWindow window;
    if (std::uint32_t err = platform::ipc::ClassWindow::create(kSchedulerWindowClass, window)) {
        LOG_FAILED(u" (runSchedulerProgram)", hresultFromWin32(err));
        return 0;
    }

    CSchedulerProfile profile(path);
    CScheduler scheduler;
    CClientStarter starter;
    const auto ending = [&] { return signals.endRequested(); };
    scheduler.LoadTasks(profile, schedulerStart, ending);

    using Clock = std::chrono::steady_clock;
    auto nextTick = Clock::now() + kTick;
    std::vector<pollfd> fds;
    while (!signals.endRequested()) {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count();
        int timeout = wait > 0 ? static_cast<int>(wait) : 0;
        // A sender that says nothing is dropped when its time is up, not waited for.
        if (int senders = window.pollTimeoutMs(); senders >= 0 && senders < timeout) timeout = senders;
        fds.assign(1, pollfd{signals.fd(), POLLIN, 0});
        window.addPollFds(fds);
        int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            LOG_FAILED(u" (runSchedulerProgram)", platform::hresultFromErrno(errno));
            break;
        }
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            starter.reap();
            if (signals.endRequested()) break;
        }
        window.serve([&](std::u16string_view message) -> std::uint32_t {
            if (message == kSchedulerReloadMessage) scheduler.LoadTasks(profile, schedulerStart, ending);
            return 0;
        });
        auto now = Clock::now();
        if (now >= nextTick) {
            scheduler.SchedulerTimerProc(profile, starter, std::time(nullptr));
            starter.reap();
            nextTick += kTick;
            if (nextTick <= now) nextTick = now + kTick;
        }
    }
    return 0;
}
