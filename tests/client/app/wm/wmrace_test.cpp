// DuvaUtil started on a fresh display while a window manager starts beside it, the manager a
// little later each time, over the whole span in which the client opens its window: the main
// window is on the screen every time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/XDisplay.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 30;
constexpr auto kSpan = 2500ms;      // the manager starts this long after the client at most
constexpr auto kWindowLimit = 30s;  // for the window to be up, under the sanitizers

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

} // namespace

TEST(WindowManagerRace, TheMainWindowIsUpEveryTimeItStartsBesideAStartingManager) {
    const std::string manager = "/usr/bin/openbox";
    if (!testenv::exists(manager)) GTEST_SKIP() << "openbox is not installed";
    const std::string client = testenv::binDir() + "/DuvaUtil";
    int notUp = 0;
    for (int run = 0; run < kRuns; ++run) {
        xtest::VirtualDisplay display;
        ASSERT_FALSE(display.name().empty());
        testenv::ScopedHome home;
        testenv::TempDir logs;
        std::map<std::string, std::string> env = testenv::xcbEnvironment(display.name());
        env["LC_ALL"] = "C";
        env["DUVA_DEBUGGER_OUTPUT"] = logs / "client.log";
        testenv::ChildProcess app, wm;
        ASSERT_TRUE(app.start(client, {}, env, "/dev/null", logs / "client.err"));
        std::this_thread::sleep_for(kSpan * run / kRuns);
        ASSERT_TRUE(wm.start(manager, {}, {{"DISPLAY", display.name()}}, "/dev/null", "/dev/null"));
        xtest::Connection x(display.name());
        ASSERT_TRUE(x.ok());
        const bool up = waitUntil([&] { return xtest::classViewable(x.get(), x.root(), "DuvaUtil"); }, kWindowLimit);
        if (!up) {
            ++notUp;
            ADD_FAILURE() << "run " << run << ": the main window is not on the screen\n"
                          << testenv::readText(logs / "client.err");
        }
        app.signal(SIGTERM);
        wm.signal(SIGTERM);
        app.wait(10000);
        wm.wait(10000);
    }
    EXPECT_EQ(notUp, 0);
}
