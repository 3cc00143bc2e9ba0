#include "ui/bridge/GuiMessagePump.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include "common/log/DebugLog.h"
#include "platform/error/Win32Error.h"
#include "platform/window/MessageWait.h"
#include "platform/window/Window.h"

namespace pw = platform::window;

namespace ui::bridge {

// The descriptor lives as long as any copy of the post hook, so a poster that took the hook
// just before the pump went away never writes to a descriptor number reused by someone else.
struct GuiMessagePump::WakeFd {
    int fd = -1;
    WakeFd() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~WakeFd() {
        if (fd >= 0) ::close(fd);
    }
    void signal() const {
        const std::uint64_t one = 1;
        while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    void clear() const {
        std::uint64_t count = 0;
        while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }
};

namespace {
GuiMessagePump* g_pump = nullptr;
}

GuiMessagePump::GuiMessagePump() : wake_(std::make_shared<WakeFd>()), queue_(pw::MessageQueue::current()) {
    if (wake_->fd < 0) LOG_FAILED(u" (GuiMessagePump::GuiMessagePump)", platform::hresultFromErrno(errno));
    notifier_ = new QSocketNotifier(wake_->fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &GuiMessagePump::onReadable);
    std::shared_ptr<WakeFd> wake = wake_;
    queue_->setPostHook([wake] { wake->signal(); });
}

GuiMessagePump::~GuiMessagePump() { queue_->setPostHook({}); }

void GuiMessagePump::install() {
    if (g_pump) return;
    g_pump = new GuiMessagePump;
    pw::setMessageWait([](const std::function<bool()>& done) { g_pump->serveUntil(done); });
    // Messages posted before the pump existed.
    g_pump->wake_->signal();
}

void GuiMessagePump::uninstall() {
    if (!g_pump) return;
    pw::setMessageWait({});
    delete g_pump;
    g_pump = nullptr;
}

GuiMessagePump* GuiMessagePump::instance() { return g_pump; }

void GuiMessagePump::onReadable() {
    wake_->clear();
    drain();
}

void GuiMessagePump::drain() {
    pw::Message msg;
    while (queue_->peek(msg)) {
        if (msg.message == pw::WM_QUIT) {
            if (waitDepth_ > 0) {
                // Ending Qt's loop now would end the waits nested in it too: kept for later.
                quitHeld_ = true;
                quitCode_ = static_cast<int>(msg.wParam);
            } else {
                QCoreApplication::exit(static_cast<int>(msg.wParam));
            }
            continue;
        }
        pw::dispatchMessage(msg);
    }
    emit drained();
}

void GuiMessagePump::serveUntil(const std::function<bool()>& done) {
    ++waitDepth_;
    {
        QEventLoop loop;
        auto check = connect(this, &GuiMessagePump::drained, &loop, [&] {
            if (done()) loop.quit();
        });
        drain();
        while (!done()) {
            loop.exec();
            // Qt ends every loop of the thread when the application quits; go on waiting
            // with single steps until the condition holds.
            if (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        disconnect(check);
    }
    if (--waitDepth_ == 0 && quitHeld_) {
        quitHeld_ = false;
        queue_->postQuit(quitCode_);
    }
}

} // namespace ui::bridge
