#pragma once
// The real ISchedulerNotifier: sends the scheduler's window its reload message and returns
// once the scheduler has read the file again. No running scheduler: nothing happens.
#include <cstdint>

#include "engine/schedule/SchedulerNotifier.h"

class CSchedulerMessenger : public ISchedulerNotifier {
public:
    // A scheduler that does not answer within this time is given up on, so that a hung
    // scheduler cannot freeze the client.
    static constexpr std::uint32_t kAnswerWaitMs = 10000;

    void scheduleChanged() override;
};
