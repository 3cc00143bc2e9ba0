// The last word of a stop: a program whose stop does not end within its time ends all the same;
// one whose stop ends in time goes on as it would.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/app/StopDeadline.h"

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
