/*
 * Proves that messages posted to a platform window are delivered while one of Qt's own loops runs,
 * and that a quit message met during a wait is not lost. Each test gives a ScopedWindow a handler
 * that records or reacts, then posts to it from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WorkerThread.h"
#include "support/qt/QtTestSupport.h"
#include "ui/bridge/GuiMessagePump.h"

namespace pw = platform::window;

TEST(GuiMessagePump, PostsFromWorkersArriveInOrderThroughQtsLoopEvenInAModalDialog) {
    std::vector<std::intptr_t> got;
    pw::ScopedWindow w([&](const pw::Message& m) {
        if (m.message == pw::WM_USER) got.push_back(m.lParam);
        return std::intptr_t{0};
    });
    std::thread poster([&] {
        for (std::intptr_t i = 0; i < 500; ++i) pw::postMessage(w.handle(), pw::WM_USER, 0, i);
    });
    // A modal dialog's own loop is running while they arrive.
    QDialog modal;
    // The zero timer can fire only once exec() spins its loop, so the waiting happens inside the
    // modal dialog. done(0) is what lets exec() return.
    QTimer::singleShot(0, &modal, [&] {
        qttest::waitUntil([&] { return got.size() == 500; });
        modal.done(0);
    });
    modal.exec();
    poster.join();
    qttest::waitUntil([&] { return got.size() == 500; });
    ASSERT_EQ(got.size(), 500u);
    // The i-th post carried i, so got[i] == i rules out reordering, loss and duplicates together.
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<std::intptr_t>(i));
}

TEST(GuiMessagePump, AQuitTakenDuringAWaitIsKeptUntilTheWaitEnds) {
    pw::ScopedWindow w([&](const pw::Message& m) {
        if (m.message == pw::WM_USER) pw::postQuitMessage(7);
        return std::intptr_t{0};
    });
    pw::WorkerThread worker;
    std::atomic<bool> release{false};
    ASSERT_EQ(worker.start([&] {
        pw::postMessage(w.handle(), pw::WM_USER, 0, 0);
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }), 0u);
    // Holds the worker alive for about 50 ms, so the wait has time to take the message that posts
    // the quit.
    QTimer::singleShot(50, [&] { release = true; });
    worker.waitServingMessages();
    EXPECT_FALSE(worker.exists());
    // Nothing drained the queue since the wait ended: the quit is back in it for the loop.
    pw::Message msg;
    ASSERT_TRUE(ui::bridge::GuiMessagePump::instance()->queue()->peek(msg));
    EXPECT_EQ(msg.message, pw::WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}
