/*
 * Exercises runDialogFromAnyThread, which shows a dialog for an owner window and hands its result
 * code back to the calling thread. Owner supplies the registered window, Opened builds the dialogs
 * and remembers them, and Ticker shows that the event loop stays alive. A script timer on the GUI
 * thread plays the user and closes dialogs through Opened, while the asking thread is blocked in
 * the call. Where a worker asks, the GUI thread has to sit in waitServingMessages, since the
 * dialog and the script both need its loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "platform/window/PromptService.h"
#include "platform/window/Window.h"
#include "platform/window/WorkerThread.h"
#include "support/qt/QtTestSupport.h"
#include "ui/bridge/OwnerWindows.h"
#include "ui/bridge/RunDialog.h"

namespace pw = platform::window;
using ui::bridge::runDialogFromAnyThread;

namespace {

// Upper bound for the scripts that check it: past ten seconds they close what is open with -1, so
// a stuck dialog becomes a failed expectation and not a hang.
constexpr auto kGuard = std::chrono::seconds(10);

// A window of the product with a Qt widget behind it, as every dialog of ours has.
class Owner {
public:
    Owner() : window_([](const pw::Message&) { return std::intptr_t{0}; }) {
        widget_.resize(200, 100);
        widget_.show();
        ui::bridge::registerOwnerWidget(window_.handle(), &widget_);
    }
    // The destructor body runs before the members go, so the handle is still valid here and the
    // registry lets go of the widget before it is destroyed.
    ~Owner() { ui::bridge::unregisterOwnerWidget(window_.handle()); }
    pw::WindowHandle handle() const { return window_.handle(); }
    QWidget& widget() { return widget_; }

private:
    QWidget widget_;
    pw::ScopedWindow window_;
};

// Dialogs the factories made, on the GUI thread, in the order they opened.
struct Opened {
    // A QPointer turns null when its dialog is deleted, so scripts can test an entry before using
    // it, and a test can watch for the deletion. Entries are not removed, so indexes stay stable.
    std::vector<QPointer<QDialog>> dialogs;

    ui::bridge::DialogFactory factory(int tag) {
        // Captures this, so the Opened object must outlive each call that uses the factory. The
        // tag is copied into the dialog as a property, to tell later which factory made it.
        return [this, tag](QWidget* owner) {
            auto* d = new QDialog(owner);
            d->setProperty("tag", tag);
            dialogs.emplace_back(d);
            return d;
        };
    }
};

// Runs while the GUI thread waits: counts ticks to show the loop kept running.
struct Ticker {
    QTimer timer;
    int ticks = 0;
    Ticker() {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(5);
    }
};

} // namespace

TEST(RunDialog, AWorkerAsksWhileTheGuiThreadWaitsForItAndTheLoopKeepsRunning) {
    Owner owner;
    Opened opened;
    Ticker ticker;
    QElapsedTimer clock;
    clock.start();
    // The scripted user: answers the dialog once it is up and the loop has ticked a few times.
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        // The order of the checks matters: the list must be non-empty before it is indexed, and
        // the pointer non-null before isVisible() is called.
        if (!opened.dialogs.empty() && opened.dialogs[0] && opened.dialogs[0]->isVisible() && ticker.ticks >= 5)
            opened.dialogs[0]->done(42);
        if (clock.elapsed() > std::chrono::milliseconds(kGuard).count())
            for (auto& d : opened.dialogs) if (d) d->done(-1);
    });
    script.start(10);

    // Plain variables that the worker writes. They are read only after waitServingMessages() has
    // returned, and that order is what keeps the two threads apart.
    int answer = 0;
    std::thread::id askedFrom;
    pw::WorkerThread worker;
    ASSERT_EQ(worker.start([&] {
        askedFrom = std::this_thread::get_id();
        answer = runDialogFromAnyThread(owner.handle(), opened.factory(1));
    }), 0u);
    worker.waitServingMessages();  // the GUI thread's wait: Qt's loop runs inside it

    EXPECT_EQ(answer, 42);
    EXPECT_NE(askedFrom, std::this_thread::get_id());
    EXPECT_GE(ticker.ticks, 5);
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(kGuard).count());
    ASSERT_EQ(opened.dialogs.size(), 1u);
    qttest::waitUntil([&] { return opened.dialogs[0].isNull(); });  // deleted once answered
    EXPECT_TRUE(opened.dialogs[0].isNull());
}

TEST(RunDialog, TwoWorkersAskingAtOnceAnsweredInReverseOrderGetTheirOwnAnswers) {
    Owner owner;
    Opened opened;
    Ticker ticker;
    QElapsedTimer clock;
    clock.start();
    QTimer script;
    bool bothOpenAtOnce = false;  // side by side, not one nested in the other
    QObject::connect(&script, &QTimer::timeout, [&] {
        // The flag lets the answers be given once only; later ticks skip this block even while the
        // closed dialogs still exist.
        if (!bothOpenAtOnce && opened.dialogs.size() == 2 && opened.dialogs[0] && opened.dialogs[1] &&
            opened.dialogs[0]->isVisible() && opened.dialogs[1]->isVisible()) {
            bothOpenAtOnce = true;
            // The later one first: each answer carries the dialog's own tag.
            for (int i : {1, 0}) opened.dialogs[static_cast<std::size_t>(i)]->done(100 + opened.dialogs[static_cast<std::size_t>(i)]->property("tag").toInt());
        }
        if (clock.elapsed() > std::chrono::milliseconds(kGuard).count())
            for (auto& d : opened.dialogs) if (d) d->done(-1);
    });
    script.start(10);

    std::atomic<int> a{0}, b{0};
    pw::WorkerThread first, second;
    pw::WorkerThread both;  // waits for the two askers, so the GUI thread waits once for all
    // A failed ASSERT in here leaves just this lambda, not the test body. The lambda stays until
    // neither asker is running, which keeps the GUI thread serving both dialogs in one wait.
    ASSERT_EQ(both.start([&] {
        ASSERT_EQ(first.start([&] { a = runDialogFromAnyThread(owner.handle(), opened.factory(1)); }), 0u);
        ASSERT_EQ(second.start([&] { b = runDialogFromAnyThread(owner.handle(), opened.factory(2)); }), 0u);
        while (first.running() || second.running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }), 0u);
    both.waitServingMessages();
    first.waitServingMessages();
    second.waitServingMessages();

    // Which worker's dialog opens first is not fixed, so the answer is built from the tag: 100 + 1
    // belongs to the first worker and 100 + 2 to the second in either order.
    EXPECT_EQ(a.load(), 101);
    EXPECT_EQ(b.load(), 102);
    EXPECT_TRUE(bothOpenAtOnce);
    EXPECT_GT(ticker.ticks, 0);
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(kGuard).count());
}

TEST(RunDialog, AGoneOwnerOrAnEmptyFactoryAnswersZeroAtOnce) {
    pw::WindowHandle gone;
    {
        Owner owner;
        // Only the handle value survives the block; by its end the owner is unregistered and its
        // window destroyed.
        gone = owner.handle();
    }
    // Starting at -1 shows that the zeros come from the calls and were not there before.
    int fromGone = -1, fromEmpty = -1;
    Owner owner;
    pw::WorkerThread worker;
    ASSERT_EQ(worker.start([&] {
        fromGone = runDialogFromAnyThread(gone, [](QWidget*) { return new QDialog; });
        fromEmpty = runDialogFromAnyThread(owner.handle(), [](QWidget*) { return nullptr; });
    }), 0u);
    worker.waitServingMessages();
    EXPECT_EQ(fromGone, 0);
    EXPECT_EQ(fromEmpty, 0);
}

TEST(RunDialog, TheGuiThreadItselfWaitsWithTheLoopRunning) {
    Owner owner;
    Opened opened;
    Ticker ticker;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (!opened.dialogs.empty() && opened.dialogs[0] && ticker.ticks >= 3) opened.dialogs[0]->done(7);
    });
    script.start(10);
    // No worker here: the call itself must run the event loop, because the timer that answers the
    // dialog fires only from that loop.
    EXPECT_EQ(runDialogFromAnyThread(owner.handle(), opened.factory(1)), 7);
    EXPECT_GE(ticker.ticks, 3);
}

TEST(RunDialog, ADialogDestroyedWithoutAnAnswerReleasesTheAsker) {
    Owner owner;
    Opened opened;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        // Deleting clears the QPointer, so later ticks do nothing. No result code was ever set,
        // and the asker is expected to get 0.
        if (!opened.dialogs.empty() && opened.dialogs[0]) delete opened.dialogs[0].data();
    });
    script.start(10);
    int answer = -1;
    pw::WorkerThread worker;
    ASSERT_EQ(worker.start([&] { answer = runDialogFromAnyThread(owner.handle(), opened.factory(1)); }), 0u);
    worker.waitServingMessages();
    EXPECT_EQ(answer, 0);
}

