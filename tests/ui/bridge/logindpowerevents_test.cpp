/*
 * Plays logind on a private bus and checks what LogindPowerEvents makes of its signals. The fake
 * service and the client use separate connections in one process, and the fake's slots run on the
 * test's thread, so each step sends a signal and then runs Qt's loop until the effect shows. The
 * inhibitor is the write end of a pipe whose read end the fake keeps, which lets the test see when
 * it was let go.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include "platform/process/Spawn.h"
#include "platform/window/Window.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"
#include "support/qt/QtTestSupport.h"
#include "ui/bridge/LogindPowerEvents.h"

namespace pw = platform::window;

namespace {

using testenv::PrivateBus;

// What logind offers us: Inhibit, and the two signals.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QStringList lastInhibit;
    int inhibits = 0;
    int readEnd = -1;
    ~FakeLogind() override {
        if (readEnd >= 0) ::close(readEnd);
    }
    // True once every holder of the last inhibitor has let it go.
    bool released() const {
        // With no writer left, poll reports the hang-up and read returns 0. While a write end is
        // open and nothing was written, poll returns 0 at once, so this never blocks. A readEnd of
        // -1 is ignored by poll and gives false.
        pollfd p{readEnd, POLLIN, 0};
        char c;
        return ::poll(&p, 1, 0) == 1 && ::read(readEnd, &c, 1) == 0;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        lastInhibit = {what, who, why, mode};
        ++inhibits;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return {};
        // Only the newest pipe is watched, so released() speaks of the last inhibitor handed out.
        if (readEnd >= 0) ::close(readEnd);
        readEnd = fds[0];
        // QDBusUnixFileDescriptor duplicates the descriptor, so the original must be closed here;
        // left open, it would count as a holder and released() could never become true.
        QDBusUnixFileDescriptor handed(fds[1]);
        ::close(fds[1]);
        return handed;
    }
};

// send() only queues the message, so callers have to run the loop before they look for its effect.
void emitSignal(QDBusConnection& bus, const char* name, bool value) {
    QDBusMessage sig = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", name);
    sig << value;
    bus.send(sig);
}

} // namespace

TEST(LogindPowerEvents, SleepAndShutdownReachTheWindowsAndTheInhibitorHoldsTheShutdown) {
    PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon cannot run here; logind's side is not tested";
    {
        QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "fake-logind");
        ASSERT_TRUE(service.isConnected());
        FakeLogind logind;
        // The object is registered before the name, so whoever sees the name on the bus finds
        // Inhibit already there.
        ASSERT_TRUE(service.registerObject("/org/freedesktop/login1", &logind, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService("org.freedesktop.login1"));

        std::vector<std::pair<std::uint32_t, std::uintptr_t>> seen;
        ui::bridge::LogindPowerEvents* events = nullptr;
        bool heldAtQuery = false;
        // Declared before power and so destroyed after it: the window outlives the object that
        // posts to it. The handler reads events, which is set before start() and subscribe().
        pw::ScopedWindow window([&](const pw::Message& m) {
            seen.emplace_back(m.message, m.wParam);
            // Sampled inside the handler, because the inhibitor may already be gone by the time
            // the wait below returns.
            if (m.message == pw::WM_QUERYENDSESSION) heldAtQuery = events->holdsInhibitor() && !logind.released();
            return std::intptr_t{1};
        });
        ui::bridge::LogindPowerEvents power(QStringLiteral("Product"), QStringLiteral("Running"));
        events = &power;
        ASSERT_TRUE(power.start(QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "client")));
        power.subscribe(window.handle());
        ASSERT_TRUE(qttest::waitUntil([&] { return power.holdsInhibitor(); }));
        EXPECT_EQ(logind.lastInhibit, (QStringList{"shutdown", "Product", "Running", "delay"}));

        using Seen = std::vector<std::pair<std::uint32_t, std::uintptr_t>>;
        emitSignal(service, "PrepareForSleep", true);
        ASSERT_TRUE(qttest::waitUntil([&] { return seen.size() == 1; }));
        emitSignal(service, "PrepareForSleep", false);
        ASSERT_TRUE(qttest::waitUntil([&] { return seen.size() == 2; }));
        // PrepareForSleep true arrives as wParam 4 and false as 18, in the order sent.
        EXPECT_EQ(seen, (Seen{{pw::WM_POWERBROADCAST, 4}, {pw::WM_POWERBROADCAST, 18}}));

        emitSignal(service, "PrepareForShutdown", true);
        ASSERT_TRUE(qttest::waitUntil([&] { return seen.size() == 3; }));
        EXPECT_EQ(seen.back().first, pw::WM_QUERYENDSESSION);
        EXPECT_TRUE(heldAtQuery);  // the session waited for the window
        // Once the window has answered the query, the write end is closed and the pipe reports its
        // end.
        EXPECT_TRUE(qttest::waitUntil([&] { return logind.released(); }));
        EXPECT_FALSE(power.holdsInhibitor());

        emitSignal(service, "PrepareForShutdown", false);  // called off: ready for the next one
        EXPECT_TRUE(qttest::waitUntil([&] { return power.holdsInhibitor(); }));
        // One call from the start and one after the shutdown was called off; the sleep signals
        // added none.
        EXPECT_EQ(logind.inhibits, 2);
    }
    // The inner scope has already dropped its connection objects; removing the names gives up the
    // last references, while the bus is still running.
    QDBusConnection::disconnectFromBus("client");
    QDBusConnection::disconnectFromBus("fake-logind");
}

TEST(LogindPowerEvents, WithoutLogindThereAreNoEvents) {
    PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon cannot run here";
    {
        ui::bridge::LogindPowerEvents power(QStringLiteral("Product"), QStringLiteral("Running"));
        // The bus works, but nobody owns logind's name on it, so start() reports failure and no
        // inhibitor is held.
        EXPECT_FALSE(power.start(QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "empty")));
        EXPECT_FALSE(power.holdsInhibitor());
    }
    QDBusConnection::disconnectFromBus("empty");
    {
        ui::bridge::LogindPowerEvents none(QStringLiteral("Product"), QStringLiteral("Running"));
        // Here the connection itself fails, as no socket exists at that path; start() has to
        // refuse this too.
        EXPECT_FALSE(none.start(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nobus")));
    }
    QDBusConnection::disconnectFromBus("nobus");
}

#include "logindpowerevents_test.moc"
