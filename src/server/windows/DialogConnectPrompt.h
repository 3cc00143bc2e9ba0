#pragma once
// Connection requests put to the server's user: each waiting connection's thread opens a
// connection request beside the others over the main window (never a nested loop per
// request) and waits for its answer. A request whose question is withdrawn (its connection
// ended, nobody answered in time) closes as Deny. cancelAll() ends every open one as Deny and
// denies every later request at once: the server is stopping.
#include <mutex>
#include <set>
#include <vector>

#include <QObject>
#include <QPointer>

#include "platform/window/WindowHandle.h"
#include "server/core/ConnectPrompt.h"

class CAcceptDlg;

class CDialogConnectPrompt final : public IConnectPrompt {
public:
    // Over the window (the application when none). Made on the window's thread.
    explicit CDialogConnectPrompt(platform::window::WindowHandle owner) : owner_(owner) {}

    ConnectAnswer ask(const _DUVA_HOST_ITEM& host, ConnectQuestion& question) override;
    void cancelAll() override;

    // The requests open now (the window's thread only).
    std::set<CAcceptDlg*> openDialogs() const;

private:
    platform::window::WindowHandle owner_;
    // Lives on the window's thread: withdrawals from other threads reach the requests through it.
    QObject onWindowThread_;
    mutable std::mutex mutex_;
    // Made and destroyed on the window's thread; one destroyed unanswered (with its owner)
    // reads as null.
    std::vector<QPointer<CAcceptDlg>> open_;
    bool cancelled_ = false;
};
