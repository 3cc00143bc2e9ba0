#pragma once
// Tells a running scheduler that the schedule file changed, so that it reads it again.
// The scheduler side provides the real sender; without it nothing is sent.
class ISchedulerNotifier {
public:
    virtual ~ISchedulerNotifier();
    virtual void scheduleChanged() = 0;
};

class CNullSchedulerNotifier : public ISchedulerNotifier {
public:
    void scheduleChanged() override {}
};
