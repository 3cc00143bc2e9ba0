// The last word of a stop: a program whose stop does not end within its time ends all the same;
// one whose stop ends in time goes on as it would; a stop signal arms it on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "platform/process/SignalChannel.h"
#include "server/app/StopDeadline.h"
#include "server/app/StopSignalWatch.h"

using namespace std::chrono_literals;

TEST(StopDeadline, AStopThatHangsEndsTheProgramWithItsExitCode) {
    EXPECT_EXIT(
        {
            CStopDeadline deadline(200ms, 3);
            deadline.arm();
            // A worker that nothing cuts short.
            std::this_thread::sleep_for(30s);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(StopDeadline, AStopThatEndsInTimeLeavesTheProgramAlone) {
    const auto begin = std::chrono::steady_clock::now();
    {
        CStopDeadline deadline(300ms, 3);
        deadline.arm();
        deadline.arm();
        deadline.disarm();
    }
    // Still here, and disarming did not wait for the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 250ms);
    std::this_thread::sleep_for(400ms);
}

TEST(StopDeadline, ASignalArmsItWhateverTheWindowsThreadIsDoing) {
    EXPECT_EXIT(
        {
            platform::process::SignalChannel channel({SIGTERM});
            CStopDeadline deadline(200ms, 3);
            std::atomic<int> told{0};
            // The window's thread never gets to the stop it is told of.
            CStopSignalWatch watch(channel, deadline, [&] { ++told; });
            ::kill(::getpid(), SIGTERM);
            for (int i = 0; i < 300 && told.load() == 0; ++i) std::this_thread::sleep_for(10ms);
            if (told.load() != 1) ::_exit(4);
            std::this_thread::sleep_for(30s);
        },
        ::testing::ExitedWithCode(3), "");
}
