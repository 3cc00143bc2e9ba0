/*
 * Drives a ClassWindow from Qt notifiers and one timer. Activity on the listening socket, activity
 * on a sender and an expired deadline all lead to serve(), which drops the sender notifiers, lets
 * the window work and then watches the senders that remain. Because they are rebuilt each round,
 * the notifiers match the descriptors the window last reported.
 */
#include "ui/bridge/ClassWindowServer.h"

#include <QSocketNotifier>
#include <QTimer>

namespace ui::bridge {

ClassWindowServer::ClassWindowServer(platform::ipc::ClassWindow window, platform::ipc::ClassWindow::Handler handler,
                                     QObject* parent)
    : QObject(parent), window_(std::move(window)), handler_(std::move(handler)) {
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, &ClassWindowServer::serve);
    // For a window that is not open, listening_ stays null and no notifier or timer ever starts a
    // round.
    if (!window_.isOpen()) return;
    listening_ = new QSocketNotifier(window_.fd(), QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, &ClassWindowServer::serve);
}

ClassWindowServer::~ClassWindowServer() {
    // The notifiers go before the descriptors they watch.
    for (QSocketNotifier* n : senders_) delete n;
    delete listening_;
}

void ClassWindowServer::serve() {
    // serve() closes the senders it is done with: their notifiers stop watching first.
    for (QSocketNotifier* n : senders_) {
        n->setEnabled(false);
        // Deferred because this notifier may be the one whose signal is running serve() right now.
        n->deleteLater();
    }
    senders_.clear();
    window_.serve(handler_);
    watchSenders();
}

void ClassWindowServer::watchSenders() {
    std::vector<pollfd> fds;
    window_.addPollFds(fds);
    for (const pollfd& p : fds) {
        // The listening socket keeps its own notifier across rounds.
        if (p.fd == window_.fd()) continue;
        auto* n = new QSocketNotifier(p.fd, QSocketNotifier::Read, this);
        connect(n, &QSocketNotifier::activated, this, &ClassWindowServer::serve);
        senders_.push_back(n);
    }
    const int timeout = window_.pollTimeoutMs();
    // A negative timeout means no sender has a deadline; starting the timer again replaces the
    // previous deadline.
    if (timeout >= 0)
        deadline_->start(timeout);
    else
        deadline_->stop();
}

} // namespace ui::bridge
