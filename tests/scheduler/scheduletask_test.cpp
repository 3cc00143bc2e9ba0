// The due test over days of ten-second ticks, in several time zones and seasons.
#include <gtest/gtest.h>

#include "scheduler/ScheduleTask.h"
#include "SchedulerTestSupport.h"

using namespace schedtest;

namespace {

// A calendar date from which the tables count in whole days. The offset goes straight into the day
// number, so 31 March with offset 1 asks `local` for day 32, and 10 January with offset -10 asks
// for day 0; both rely on it to carry into the neighbouring month. The instants depend on the time
// zone in force at the call.
struct Day {
    int y, mo, d;
    std::time_t at(int offset, int h, int mi, int s) const { return local(y, mo, d + offset, h, mi, s); }
    std::string text(int offset, int h, int mi, int s) const { return schedtest::text(at(offset, h, mi, s)); }
};

// Stands for a task that has not run yet. It is computed at static initialisation, before a test
// sets its zone, so its wall-clock time may be some hours off midnight there; it need only lie far
// before the tested days.
const std::time_t kNever = local(2000, 1, 1, 0, 0, 0);

// Call it with the test's time zone already set, because start day and last action are broken down
// into local calendar fields here.
_SCHEDULE_TASK_DATA makeTask(bool onceADay, int interval, std::time_t startDay, int h, int mi, int s,
                             std::time_t lastAction, std::time_t schedulerStart) {
    _SCHEDULE_TASK_DATA t;
    t.TaskNo = 7;
    t.TaskEnable = 1;
    t.ActionOnceADay = onceADay ? 1 : 0;
    t.DayInterval = interval;
    t.timeOfDay.tm_hour = h;
    t.timeOfDay.tm_min = mi;
    t.timeOfDay.tm_sec = s;
    std::tm sd = localTm(startDay);
    t.startDate = std::tm{};
    t.startDate.tm_year = sd.tm_year;
    t.startDate.tm_mon = sd.tm_mon;
    t.startDate.tm_mday = sd.tm_mday;
    // -1 leaves it to mktime to work out whether summer time applies on that date; a fixed 0 or 1
    // could move midnight by an hour.
    t.startDate.tm_isdst = -1;
    t.lastAction = localTm(lastAction);
    t.schedulerStart = schedulerStart;
    t.AppPath = u"DuvaUtil";
    t.AppParam = u"/sched 7";
    return t;
}

// Ticks every ten seconds from `first` to `last` and returns the local times of the starts.
std::vector<std::string> runTicks(const _SCHEDULE_TASK_DATA& data, std::time_t first, std::time_t last,
                                  FakeStarter& starter) {
    // A new task per run, so the last action starts from `data` and then changes only through
    // ProcessTask. That change is what keeps a start at 09:00:03 from repeating at 09:00:13, still
    // inside the window.
    CScheduleTask task(data);
    std::vector<std::string> runs;
    // Both ends are inclusive. A failed ProcessTask adds no entry, and the next tick simply tries
    // again.
    for (std::time_t t = first; t <= last; t += 10)
        if (task.isDue(t) && SUCCEEDED(task.ProcessTask(starter, t))) runs.push_back(text(t));
    return runs;
}

// `expected` holds local times as text, in tick order; an empty list means that no tick may start
// the task.
struct Case {
    const char* name;
    _SCHEDULE_TASK_DATA task;
    std::time_t first, last;
    std::vector<std::string> expected;
};

// Build the table after the zone is set, since every entry is computed through `D.at`.
std::vector<Case> dueTable(const Day& D) {
    // A 09:00 task whose scheduler has been up since the previous midnight, so a delay after
    // scheduler start plays no part in these cases.
    auto interval = [&](int n, int startOffset, std::time_t last = kNever) {
        return makeTask(false, n, D.at(startOffset, 0, 0, 0), 9, 0, 0, last, D.at(-1, 0, 0, 0));
    };
    // Ticks usually fall on second 3, hence 09:00:03 as the first one in the window, which
    // includes both 09:00:00 and 09:01:00. After a start at 08:59:10, the tick at 09:00:03 is 53 s
    // later and refused, while 09:00:13 is 63 s later and accepted. Once-a-day tasks ignore the
    // 09:00: with the scheduler started at 14:00:00, the tick 3 s later is too early and the one
    // at 13 s starts the task; the following day it starts just after midnight.
    return {
        {"interval 2 from today at 09:00", interval(2, 0), D.at(0, 8, 0, 3), D.at(3, 23, 59, 53),
         {D.text(0, 9, 0, 3), D.text(2, 9, 0, 3)}},
        {"interval 3 started yesterday", interval(3, -1), D.at(0, 8, 0, 3), D.at(3, 23, 59, 53),
         {D.text(2, 9, 0, 3)}},
        {"last start 10 s before: not within 61 s", interval(1, 0, D.at(0, 9, 0, 5)), D.at(0, 9, 0, 15),
         D.at(1, 9, 5, 0), {D.text(1, 9, 0, 5)}},
        {"last start 53 s before the first tick: the next tick", interval(1, 0, D.at(0, 8, 59, 10)),
         D.at(0, 8, 0, 3), D.at(0, 23, 0, 0), {D.text(0, 9, 0, 13)}},
        {"window opens at the time of day", interval(1, 0), D.at(0, 8, 59, 0), D.at(0, 9, 5, 0),
         {D.text(0, 9, 0, 0)}},
        {"window closes 60 s after it", interval(1, 0), D.at(0, 9, 1, 0), D.at(0, 9, 5, 0), {D.text(0, 9, 1, 0)}},
        {"scheduler started after the window", interval(1, 0), D.at(0, 9, 1, 3), D.at(0, 23, 59, 53), {}},
        {"start date in the future", interval(1, 2), D.at(0, 8, 0, 3), D.at(3, 10, 0, 0),
         {D.text(2, 9, 0, 3), D.text(3, 9, 0, 3)}},
        {"once a day after a run yesterday",
         makeTask(true, 1, D.at(-10, 0, 0, 0), 9, 0, 0, D.at(-1, 20, 0, 0), D.at(0, 14, 0, 0)), D.at(0, 14, 0, 3),
         D.at(1, 0, 30, 0), {D.text(0, 14, 0, 13), D.text(1, 0, 0, 3)}},
        {"once a day already run today",
         makeTask(true, 1, D.at(-10, 0, 0, 0), 9, 0, 0, D.at(0, 1, 0, 0), D.at(0, 14, 0, 0)), D.at(0, 14, 0, 3),
         D.at(0, 23, 59, 53), {}},
        {"once a day with a future start date",
         makeTask(true, 1, D.at(2, 0, 0, 0), 9, 0, 0, kNever, D.at(0, 0, 0, 0)), D.at(0, 0, 0, 3),
         D.at(2, 12, 0, 0), {D.text(2, 0, 0, 3)}},
        {"disabled", [&] {
             auto t = interval(1, 0);
             t.TaskEnable = 0;
             return t;
         }(),
         D.at(0, 8, 0, 3), D.at(1, 10, 0, 0), {}},
    };
}

struct Zone {
    const char* tz;
    Day day;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Zone's namespace; without
// it a failure would show the parameter as raw bytes.
void PrintTo(const Zone& z, std::ostream* os) { *os << z.tz << " " << z.day.y << "-" << z.day.mo << "-" << z.day.d; }

class DueTable : public ::testing::TestWithParam<Zone> {};

TEST_P(DueTable, StartsExactlyWhenDue) {
    // Must come before dueTable, whose instants are computed in the current zone.
    ScopedTimeZone zone(GetParam().tz);
    for (const auto& c : dueTable(GetParam().day)) {
        FakeStarter starter;
        EXPECT_EQ(runTicks(c.task, c.first, c.last, starter), c.expected) << c.name;
        // The starter's own record must agree with the ticks that reported success, so a start
        // that ProcessTask did not report as one is noticed too.
        EXPECT_EQ(starter.started.size(), c.expected.size()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, DueTable,
                         ::testing::Values(Zone{"Europe/Berlin", {2024, 7, 10}}, Zone{"Europe/Berlin", {2024, 1, 10}},
                                           Zone{"UTC", {2024, 7, 10}}),
                         [](const auto& info) {
                             // Test names may not contain the slash of "Europe/Berlin" and must be
                             // unique. Whatever does not begin with 'U' is called Berlin and
                             // whatever is not July is called January, so a further zone or month
                             // needs this extended.
                             return std::string(info.param.tz[0] == 'U' ? "UTC" : "Berlin") +
                                    (info.param.day.mo == 7 ? "July" : "January");
                         });

// Checks that days are counted by the calendar and not in units of 86400 s. From midnight on 30
// March to midnight on 1 April only 47 hours pass; dividing by 86400 would give one day and miss
// the two-day interval.
TEST(DueAcrossDaylightSaving, OneStartPerDueCalendarDay) {
    ScopedTimeZone zone("Europe/Berlin");
    const Day spring{2024, 3, 31}, autumn{2024, 10, 27};
    auto task = [](bool once, int interval, std::time_t startDay, int h, int mi, std::time_t last,
                   std::time_t schedulerStart) {
        return makeTask(once, interval, startDay, h, mi, 0, last, schedulerStart);
    };
    // A scheduler start of 0 lies far in the past, so no start-up delay interferes. Ticks keep
    // falling on second 3 across the change because the clock moves by a whole hour. In the
    // repeated hour 02:30:03 comes up twice with the same text, so a second start would show as a
    // duplicate entry.
    const Case cases[] = {
        {"daily at 09:00 over the spring change", task(false, 1, spring.at(-2, 0, 0, 0), 9, 0, kNever, 0),
         spring.at(-2, 8, 0, 3), spring.at(2, 10, 0, 0),
         {spring.text(-2, 9, 0, 3), spring.text(-1, 9, 0, 3), spring.text(0, 9, 0, 3), spring.text(1, 9, 0, 3),
          spring.text(2, 9, 0, 3)}},
        {"every second day over the spring change", task(false, 2, spring.at(-1, 0, 0, 0), 9, 0, kNever, 0),
         spring.at(-1, 8, 0, 3), spring.at(3, 10, 0, 0),
         {spring.text(-1, 9, 0, 3), spring.text(1, 9, 0, 3), spring.text(3, 9, 0, 3)}},
        // 02:30 does not exist that night; the task runs once, an hour later by the clock.
        {"a time of day in the skipped hour", task(false, 1, spring.at(-1, 0, 0, 0), 2, 30, kNever, 0),
         spring.at(-1, 0, 0, 3), spring.at(1, 12, 0, 0),
         {spring.text(-1, 2, 30, 3), "2024-03-31 03:30:03", spring.text(1, 2, 30, 3)}},
        // 02:30 happens twice that night; the task runs once.
        {"a time of day in the repeated hour", task(false, 1, autumn.at(-1, 0, 0, 0), 2, 30, kNever, 0),
         autumn.at(-1, 0, 0, 3), autumn.at(1, 12, 0, 0),
         {autumn.text(-1, 2, 30, 3), "2024-10-27 02:30:03", autumn.text(1, 2, 30, 3)}},
        {"daily at 09:00 over the autumn change", task(false, 1, autumn.at(-1, 0, 0, 0), 9, 0, kNever, 0),
         autumn.at(-1, 8, 0, 3), autumn.at(1, 10, 0, 0),
         {autumn.text(-1, 9, 0, 3), autumn.text(0, 9, 0, 3), autumn.text(1, 9, 0, 3)}},
        {"once a day over the autumn change",
         task(true, 1, autumn.at(-10, 0, 0, 0), 9, 0, autumn.at(-2, 20, 0, 0), autumn.at(-1, 12, 0, 0)),
         autumn.at(-1, 12, 0, 3), autumn.at(1, 1, 0, 0),
         {autumn.text(-1, 12, 0, 13), autumn.text(0, 0, 0, 3), autumn.text(1, 0, 0, 3)}},
    };
    for (const auto& c : cases) {
        FakeStarter starter;
        EXPECT_EQ(runTicks(c.task, c.first, c.last, starter), c.expected) << c.name;
    }
}

TEST(ProcessTask, AFailedStartIsRetriedWhileDueAndLeavesTheLastActionAlone) {
    ScopedTimeZone zone("Europe/Berlin");
    const Day D{2024, 7, 10};
    auto data = makeTask(false, 1, D.at(0, 0, 0, 0), 9, 0, 0, kNever, 0);
    FakeStarter starter;
    starter.failures = 2;
    CScheduleTask task(data);
    ASSERT_TRUE(task.isDue(D.at(0, 9, 0, 3)));
    EXPECT_EQ(task.ProcessTask(starter, D.at(0, 9, 0, 3)), E_FAIL);
    // A copy, because mktime normalises the structure it is given.
    std::tm last = task.data().lastAction;
    EXPECT_EQ(text(std::mktime(&last)), text(kNever));

    // Set afresh, as the direct call above already met a failure. The ticks at 09:00:03 and
    // 09:00:13 now fail and 09:00:23 succeeds, still within the 60 s window.
    starter.failures = 2;
    EXPECT_EQ(runTicks(data, D.at(0, 9, 0, 3), D.at(0, 9, 5, 0), starter),
              std::vector<std::string>{D.text(0, 9, 0, 23)});
    // Failed attempts are not recorded, so one entry stands for the single successful start.
    EXPECT_EQ(starter.started, std::vector<std::int32_t>{7});
}

} // namespace
