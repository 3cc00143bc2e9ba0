/*
 * Puts each connection question into a dialog on the window's thread and turns the dialog's result
 * into a ConnectAnswer for the thread that asked. ask() registers the dialog in open_, and the
 * finished handler takes it out again. openDialogs() and cancelAll() work from that list. mutex_
 * guards open_ and cancelled_, and it must be free whenever a dialog is ended, because the
 * finished handler locks it.
 */
#include "server/windows/DialogConnectPrompt.h"

#include <algorithm>
#include <thread>

#include "platform/window/PromptService.h"
#include "platform/window/SentCall.h"
#include "platform/window/Window.h"
#include "server/windows/AcceptDlg.h"
#include "ui/bridge/GuiMessagePump.h"
#include "ui/bridge/RunDialog.h"

namespace pw = platform::window;

ConnectAnswer CDialogConnectPrompt::ask(const _DUVA_HOST_ITEM& host, ConnectQuestion& question) {
    // Written when the request ends, which a late close may make it do twice.
    auto trusted = std::make_shared<bool>(false);
    const int answer = ui::bridge::runDialogFromAnyThread(owner_, [&](QWidget* owner) -> QDialog* {
        // cancelled_ is tested under the lock that also covers adding to open_. A request is
        // therefore either listed before cancelAll() sets the flag, and closed by it, or sees the
        // flag and opens no dialog.
        std::lock_guard<std::mutex> hold(mutex_);
        if (cancelled_ || question.withdrawn()) return nullptr;
        auto* dialog = new CAcceptDlg(owner);
        dialog->setRequest(host);
        // Dialogs destroyed without finishing never reach the handler below, so their null entries
        // are dropped here.
        open_.erase(std::remove_if(open_.begin(), open_.end(), [](const auto& d) { return d.isNull(); }), open_.end());
        open_.emplace_back(dialog);
        QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, trusted](int) {
            *trusted = dialog->trusted();
            std::lock_guard<std::mutex> lock(mutex_);
            open_.erase(std::remove_if(open_.begin(), open_.end(), [dialog](const auto& d) { return d.data() == dialog; }),
                        open_.end());
        });
        // Withdrawn (from any thread, or already): closed on this thread as Deny, unless it
        // ended before.
        question.onWithdraw([this, request = QPointer<CAcceptDlg>(dialog)] {
            // Only queues the close and takes no lock, as a question already withdrawn may run
            // this while mutex_ is still held.
            QMetaObject::invokeMethod(
                &onWindowThread_,
                [request] {
                    // By the time this runs the request may be destroyed (null) or answered
                    // (hidden); neither is ended again.
                    if (request && request->isVisible()) request->done(pw::IDCANCEL);
                },
                Qt::QueuedConnection);
        });
        return dialog;
    });
    if (answer != pw::IDOK) return ConnectAnswer::Deny;
    return *trusted ? ConnectAnswer::AcceptTrust : ConnectAnswer::Accept;
}

std::set<CAcceptDlg*> CDialogConnectPrompt::openDialogs() const {
    std::lock_guard<std::mutex> hold(mutex_);
    std::set<CAcceptDlg*> live;
    for (const QPointer<CAcceptDlg>& d : open_)
        if (d) live.insert(d.data());
    return live;
}

void CDialogConnectPrompt::cancelAll() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        cancelled_ = true;
    }
    // On the window's thread: each open request ends as Deny, answering its waiting thread.
    auto closeAll = [this] {
        // Goes over a copy: done() runs the finished handler, which locks mutex_ and erases from
        // open_.
        for (CAcceptDlg* dialog : openDialogs()) dialog->done(pw::IDCANCEL);
    };
    if (owner_ && pw::isWindow(owner_)) {
        pw::callOnWindowThread(owner_, closeAll);
    } else if (auto* pump = ui::bridge::GuiMessagePump::instance()) {
        // Already on the pump's thread: waiting for its own queue would never return, so the call
        // is made directly.
        if (pump->queue()->threadId() == std::this_thread::get_id()) return closeAll();
        auto call = std::make_shared<pw::SentCall>(closeAll);
        if (pump->queue()->send(call)) call->wait();
    }
}
