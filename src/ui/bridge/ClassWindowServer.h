#pragma once
// A window class's socket (platform/ipc) served on Qt's loop: the listening socket and every
// sender still being read are watched, so a message is handled once it is complete, a sender
// that says nothing is dropped when its time is up, and the loop never waits for either.
#include <memory>
#include <vector>

#include <QObject>

#include "platform/ipc/ClassWindow.h"

class QSocketNotifier;
class QTimer;

namespace ui::bridge {

class ClassWindowServer : public QObject {
    Q_OBJECT
public:
    // On the GUI thread; takes over the open window.
    ClassWindowServer(platform::ipc::ClassWindow window, platform::ipc::ClassWindow::Handler handler,
                      QObject* parent = nullptr);
    ~ClassWindowServer() override;

    const platform::ipc::ClassWindow& window() const { return window_; }

private:
    void serve();
    void watchSenders();

    platform::ipc::ClassWindow window_;
    platform::ipc::ClassWindow::Handler handler_;
    QSocketNotifier* listening_ = nullptr;
    std::vector<QSocketNotifier*> senders_;
    QTimer* deadline_ = nullptr;
};

} // namespace ui::bridge
