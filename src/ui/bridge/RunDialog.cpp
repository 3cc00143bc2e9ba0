/*
 * Carries a dialog's answer back to the asking thread through a shared Request. openDialog() runs
 * on the GUI thread and ties the dialog's end to finish(), which stores the result and wakes the
 * waiter. A caller on the GUI thread serves messages until then, while any other thread sends
 * openDialog() across and blocks on the condition variable. The dialog's connections share
 * ownership of the Request, so it lasts as long as they may use it.
 */
#include "ui/bridge/RunDialog.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/window/MessageWait.h"
#include "platform/window/Window.h"
#include "ui/bridge/GuiMessagePump.h"
#include "ui/bridge/OwnerWindows.h"

namespace pw = platform::window;

namespace ui::bridge {

namespace {

struct Request {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    int result = 0;
    std::shared_ptr<pw::MessageQueue> guiQueue;

    void finish(int r) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The first answer wins: after finished has delivered the result, the destroyed
            // signal's finish(0) ends here.
            if (done) return;
            done = true;
            result = r;
        }
        cv.notify_all();
        if (guiQueue) guiQueue->wake();  // a GUI-thread caller waits in Qt's loop
    }
    bool isDone() {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
};

// On the GUI thread: makes and opens the dialog; its end or its destruction answers the request.
void openDialog(const std::shared_ptr<Request>& req, pw::WindowHandle owner, const DialogFactory& factory) {
    QWidget* parent = owner ? ownerWidget(owner) : nullptr;
    // An owner without a live widget ends the request, so the dialog never opens detached from the
    // window it was meant for.
    if (owner && !parent) return req->finish(0);
    QDialog* dialog = factory(parent);
    if (!dialog) return req->finish(0);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [req, dialog](int result) {
        req->finish(result);
        dialog->deleteLater();
    });
    // Covers a dialog deleted without finishing, for instance along with its parent; the caller
    // would otherwise go on waiting.
    QObject::connect(dialog, &QObject::destroyed, [req] { req->finish(0); });
    dialog->open();
}

} // namespace

int runDialogFromAnyThread(pw::WindowHandle owner, DialogFactory factory) {
    GuiMessagePump* pump = GuiMessagePump::instance();
    if (!pump) return 0;
    auto req = std::make_shared<Request>();
    req->guiQueue = pump->queue();
    // The GUI thread must not block on the condition variable, as its own loop has to run the
    // dialog.
    if (req->guiQueue->threadId() == std::this_thread::get_id()) {
        if (owner && !pw::isWindow(owner)) return 0;
        openDialog(req, owner, factory);
        pw::serveMessagesUntil([&req] { return req->isDone(); });
    } else {
        auto open = [&req, owner, &factory] { openDialog(req, owner, factory); };
        if (owner) {
            // Without openDialog() having run, nothing would finish the request, so waiting below
            // would not end.
            if (!pw::callOnWindowThread(owner, open)) return 0;
        } else {
            auto call = std::make_shared<pw::SentCall>(open);
            if (!req->guiQueue->send(call) || !call->wait()) return 0;
        }
        // openDialog() returns once the dialog is open, so its answer is awaited separately. The
        // predicate also covers a request finished before this point.
        std::unique_lock<std::mutex> lock(req->mutex);
        req->cv.wait(lock, [&req] { return req->done; });
    }
    std::lock_guard<std::mutex> lock(req->mutex);
    return req->result;
}

} // namespace ui::bridge
