#pragma once
// Joins the GUI thread's product message queue to Qt's event loop. A post to the queue from any
// thread writes to an eventfd that Qt watches, so the worker never touches Qt; on the GUI thread
// the queue is drained in posting order (sent calls first, as the queue runs them) wherever Qt's
// loop runs, nested loops and modal dialogs included. The pump also carries the GUI thread's
// wait (platform/window/MessageWait.h): waiting keeps Qt's loop running, so painting, input and
// dialogs go on.
#include <functional>
#include <memory>

#include <QObject>

#include "platform/window/MessageQueue.h"

class QSocketNotifier;

namespace ui::bridge {

class GuiMessagePump : public QObject {
    Q_OBJECT
public:
    // On the GUI thread, once a QCoreApplication exists. The pump becomes that thread's waiter.
    static void install();
    // Undoes install() (before the application object goes).
    static void uninstall();
    // The installed pump; null before install().
    static GuiMessagePump* instance();

    // The GUI thread's product queue.
    const std::shared_ptr<platform::window::MessageQueue>& queue() const { return queue_; }

    // Dispatches every waiting message now.
    void drain();
    // The GUI thread's wait: Qt's loop runs until `done` answers true.
    void serveUntil(const std::function<bool()>& done);

signals:
    // After each drain: a wait looks at its condition again.
    void drained();

private:
    GuiMessagePump();
    ~GuiMessagePump() override;
    void onReadable();

    struct WakeFd;
    std::shared_ptr<WakeFd> wake_;
    std::shared_ptr<platform::window::MessageQueue> queue_;
    QSocketNotifier* notifier_ = nullptr;
    int waitDepth_ = 0;
    bool quitHeld_ = false;
    int quitCode_ = 0;
};

} // namespace ui::bridge
