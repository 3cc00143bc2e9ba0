// Loading the schedule file, and writing each start back into it.
#include <gtest/gtest.h>

#include "engine/schedule/SchedulerProfile.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Utf.h"
#include "scheduler/Scheduler.h"
#include "support/TestEnv.h"
#include "SchedulerTestSupport.h"

using namespace schedtest;

namespace {

// A valid, enabled section for task n, with `override` lines replacing or adding keys.
std::string section(int n, const std::map<std::string, std::optional<std::string>>& change = {}) {
    // An enabled daily task at 09:00:00. An entry in change replaces or adds a key; std::nullopt
    // leaves the line out, while an empty string writes the key with nothing after the equals
    // sign. The loader treats these two differently for some keys.
    std::map<std::string, std::optional<std::string>> keys = {
        {"TaskNo", std::to_string(n)},   {"TaskEnable", "1"},         {"ActionOnceADay", "0"},
        {"DayInterval", "1"},            {"ActionTimeInday", "09:00:00"}, {"StartDate", "20240710"},
        {"AppPath", "/opt/brimvale/bin/DuvaUtil"}, {"AppParam", "/sched " + std::to_string(n)},
    };
    for (const auto& [k, v] : change) keys[k] = v;
    std::string out = "[Task_" + std::to_string(n) + "]\n";
    for (const auto& [k, v] : keys)
        if (v) out += k + "=" + *v + "\n";
    return out;
}

// Later members are built from earlier ones: both file names need dir, and logSink needs logFile,
// so the order of declaration has to stay.
class LoadTasksTest : public ::testing::Test {
protected:
    testenv::TempDir dir;
    std::string file = dir / "Scheduler.ini";
    std::string logFile = dir / "log.txt";
    testenv::ScopedEnv logSink{{{"DUVA_DEBUGGER_OUTPUT", logFile}}};

    // Writes the schedule, empties the log and loads, so errorLines counts the messages of the
    // latest load only. Returns the task numbers in the order the scheduler holds them. The 1000
    // is the scheduler's start time, an early moment that lies before every start date used here.
    std::vector<std::int32_t> load(const std::string& content, CScheduler& scheduler) {
        testenv::writeText(file, content);
        testenv::writeText(logFile, "");
        CSchedulerProfile profile(platform::fromUtf8(file));
        EXPECT_EQ(scheduler.LoadTasks(profile, 1000), S_OK);
        std::vector<std::int32_t> numbers;
        for (const auto& t : scheduler.tasks()) numbers.push_back(t.data().TaskNo);
        return numbers;
    }
    int errorLines() {
        std::string log = testenv::readText(logFile);
        int count = 0;
        // The search resumes one character after the last hit, so each message is counted once.
        for (std::size_t p = 0; (p = log.find("[ERR] (CSchedulerProfile::GetTaskDataSection)", p)) != std::string::npos; ++p)
            ++count;
        return count;
    }
};

TEST_F(LoadTasksTest, LoaderTable) {
    // MaxTaskNO is the highest section read, itself included, and without it only section 0 is
    // tried. Disabled or numberless sections are passed over quietly, while a bad field costs its
    // section one error line and leaves the others alone. In the case of a section naming another
    // task, Task_2 gets the body of section 3: its number does not match and it is skipped, and
    // the real Task_3 still loads.
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::int32_t> loaded;
        int errors;  // sections skipped with an error line
    } cases[] = {
        {"sections 1 and 3 of MaxTaskNO 3", "[General]\nMaxTaskNO=3\n" + section(1) + section(3), {1, 3}, 0},
        {"sections past MaxTaskNO are not read", "[General]\nMaxTaskNO=2\n" + section(1) + section(3), {1}, 0},
        {"no MaxTaskNO reads section 0 only", section(1), {}, 0},
        {"negative MaxTaskNO reads nothing", "[General]\nMaxTaskNO=-1\n" + section(1), {}, 0},
        {"disabled and numberless sections skipped silently",
         "[General]\nMaxTaskNO=3\n" + section(1, {{"TaskEnable", "0"}}) + section(2, {{"TaskNo", std::nullopt}}) +
             section(3, {{"TaskNo", "0"}}),
         {}, 0},
        {"missing AppPath loads, empty AppPath skips",
         "[General]\nMaxTaskNO=2\n" + section(1, {{"AppPath", std::nullopt}}) + section(2, {{"AppPath", ""}}), {1}, 1},
        {"missing or empty AppParam skips",
         "[General]\nMaxTaskNO=2\n" + section(1, {{"AppParam", std::nullopt}}) + section(2, {{"AppParam", ""}}), {}, 2},
        {"section naming another task skips",
         "[General]\nMaxTaskNO=3\n[Task_2]\n" + section(3).substr(section(3).find('\n') + 1) + section(3), {3}, 1},
        {"missing or empty time of day or start date skips",
         "[General]\nMaxTaskNO=4\n" + section(1, {{"ActionTimeInday", std::nullopt}}) +
             section(2, {{"ActionTimeInday", ""}}) + section(3, {{"StartDate", std::nullopt}}) +
             section(4, {{"StartDate", ""}}),
         {}, 4},
        {"malformed times of day skip",
         "[General]\nMaxTaskNO=6\n" + section(1, {{"ActionTimeInday", "9:00:00"}}) +
             section(2, {{"ActionTimeInday", "09:00"}}) + section(3, {{"ActionTimeInday", "24:00:00"}}) +
             section(4, {{"ActionTimeInday", "09:00:00x"}}) + section(5, {{"ActionTimeInday", "09:60:00"}}) +
             section(6, {{"ActionTimeInday", "ab:cd:ef"}}),
         {}, 6},
        {"malformed start dates skip",
         "[General]\nMaxTaskNO=4\n" + section(1, {{"StartDate", "2024-07-10"}}) +
             section(2, {{"StartDate", "20241301"}}) + section(3, {{"StartDate", "20230229"}}) +
             section(4, {{"StartDate", "2024071"}}),
         {}, 4},
        {"malformed last start skips, empty reads as never",
         "[General]\nMaxTaskNO=3\n" + section(1, {{"LastActionTime", "20240710 9:00:00"}}) +
             section(2, {{"LastActionTime", "20240710"}}) + section(3, {{"LastActionTime", ""}}),
         {3}, 2},
        {"a leap day is a date", "[General]\nMaxTaskNO=1\n" + section(1, {{"StartDate", "20240229"}}), {1}, 0},
    };
    for (const auto& c : cases) {
        // A new scheduler for each row, so tasks of one row cannot appear in the next.
        CScheduler scheduler;
        EXPECT_EQ(load(c.content, scheduler), c.loaded) << c.name;
        EXPECT_EQ(errorLines(), c.errors) << c.name;
    }
}

TEST_F(LoadTasksTest, FieldsAsRead) {
    CScheduler scheduler;
    // Section 3 is within MaxTaskNO but absent, so two tasks load. Positions in tasks() follow the
    // loaded ones and are not task numbers.
    ASSERT_EQ(load("[General]\nMaxTaskNO=3\n" +
                       section(1, {{"AppPath", std::nullopt}, {"DayInterval", "0"}, {"ActionTimeInday", "07:05:09"}}) +
                       section(2, {{"DayInterval", "-3"}, {"ActionOnceADay", "1"}, {"StartDate", "20241231"},
                                   {"LastActionTime", "20240709 23:59:58"}}),
                   scheduler),
              (std::vector<std::int32_t>{1, 2}));
    const auto& a = scheduler.tasks()[0].data();
    // A missing AppPath falls back to this name; an empty one would skip the section.
    EXPECT_EQ(a.AppPath, u"DuvaUtil.exe");
    EXPECT_EQ(a.DayInterval, 1);
    EXPECT_EQ(a.ActionOnceADay, 0);
    EXPECT_EQ(a.schedulerStart, 1000);
    // Packs the time into one number: 07:05:09 is 7 * 10000 + 5 * 100 + 9 = 70509.
    EXPECT_EQ(a.timeOfDay.tm_hour * 10000 + a.timeOfDay.tm_min * 100 + a.timeOfDay.tm_sec, 70509);
    // A task without LastActionTime reads as last started on 1 January 2000, year 100 counted from
    // 1900, which stands for never.
    EXPECT_EQ(a.lastAction.tm_year, 100);
    EXPECT_EQ(a.lastAction.tm_mon, 0);
    EXPECT_EQ(a.lastAction.tm_mday, 1);
    const auto& b = scheduler.tasks()[1].data();
    EXPECT_EQ(b.DayInterval, 1);
    EXPECT_EQ(b.ActionOnceADay, 1);
    // Uses the raw tm fields, with years from 1900 and months from 0: 20241231 is 124 * 10000 + 11
    // * 100 + 31 = 1241131.
    EXPECT_EQ(b.startDate.tm_year * 10000 + b.startDate.tm_mon * 100 + b.startDate.tm_mday, 1241131);
    EXPECT_EQ(b.lastAction.tm_hour * 10000 + b.lastAction.tm_min * 100 + b.lastAction.tm_sec, 235958);
    EXPECT_EQ(b.lastAction.tm_mday, 9);
}

TEST_F(LoadTasksTest, WhatTheClientWritesIsReadBack) {
    CSchedulerProfile writer(platform::fromUtf8(file));
    _SCHEDULE_TASK_VALUES v;
    v.taskEnable = 1;
    // Below the smallest interval; it has to read back as 1.
    v.dayInterval = 0;
    v.hour = 7;
    v.minute = 5;
    v.second = 9;
    // The writer takes dates in two forms. Here 124, 6, 10 means 10 July 2024; further down 2025,
    // 1, 31 means 31 January 2025. The month is counted differently in each, so a mix-up would
    // shift it by one.
    v.year = 124;  // years since 1900, months from 0
    v.month = 6;
    v.day = 10;
    v.appPath = u"/opt/brimvale/bin/DuvaUtil";
    v.appParam = u"/sched 2";
    ASSERT_EQ(writer.SetMaxTaskNO(3), S_OK);
    ASSERT_EQ(writer.SetTaskDataSection(2, v), S_OK);
    // v is reused, so minute 5 and second 9 carry over from the first task and the second one runs
    // at 23:05:09.
    v.actionOnceADay = 1;
    v.dayInterval = 4;
    v.hour = 23;
    v.year = 2025;  // a full year, months from 1
    v.month = 1;
    v.day = 31;
    v.appParam = u"/sched 3";
    ASSERT_EQ(writer.SetTaskDataSection(3, v), S_OK);
    std::tm last{};
    last.tm_year = 124;
    last.tm_mon = 11;
    last.tm_mday = 9;
    last.tm_hour = 8;
    last.tm_min = 7;
    last.tm_sec = 6;
    // The last start is not part of v and is written by its own call, with a tm in the usual C
    // form: year 124, month 11, day 9 is 9 December 2024.
    ASSERT_EQ(writer.SetLastActionTime(last, 3), S_OK);

    CScheduler scheduler;
    ASSERT_EQ(scheduler.LoadTasks(writer, 1000), S_OK);
    ASSERT_EQ(scheduler.tasks().size(), 2u);
    auto ymd = [](const std::tm& t) { return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday; };
    auto hms = [](const std::tm& t) { return t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec; };
    const auto& a = scheduler.tasks()[0].data();
    EXPECT_EQ(a.TaskNo, 2);
    EXPECT_EQ(a.TaskEnable, 1);
    EXPECT_EQ(a.ActionOnceADay, 0);
    EXPECT_EQ(a.DayInterval, 1);
    EXPECT_EQ(hms(a.timeOfDay), 70509);
    EXPECT_EQ(ymd(a.startDate), 20240710);
    // Date and time are joined into one number. Task 2 never got a last start, so it shows the 1
    // January 2000 default at midnight.
    EXPECT_EQ(ymd(a.lastAction) * 1000000L + hms(a.lastAction), 20000101000000L);
    EXPECT_EQ(a.AppParam, u"/sched 2");
    const auto& b = scheduler.tasks()[1].data();
    EXPECT_EQ(b.TaskNo, 3);
    EXPECT_EQ(b.ActionOnceADay, 1);
    EXPECT_EQ(b.DayInterval, 4);
    EXPECT_EQ(hms(b.timeOfDay), 230509);
    EXPECT_EQ(ymd(b.startDate), 20250131);
    EXPECT_EQ(ymd(b.lastAction) * 1000000L + hms(b.lastAction), 20241209080706L);
    EXPECT_EQ(b.AppPath, u"/opt/brimvale/bin/DuvaUtil");
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(LoadTasksTest, IntervalsBelowOneRunDaily) {
    // local() goes through mktime, which depends on the zone, so this has to be set before the
    // first time is computed.
    ScopedTimeZone zone("Europe/Berlin");
    CScheduler scheduler;
    ASSERT_EQ(load("[General]\nMaxTaskNO=2\n" + section(1, {{"DayInterval", "0"}}) +
                       section(2, {{"DayInterval", "-3"}}),
                   scheduler)
                  .size(),
              2u);
    CSchedulerProfile profile(platform::fromUtf8(file));
    FakeStarter starter;
    // Each day gets 18 ticks, ten seconds apart, from 08:59:03 to 09:01:53. Twelve of them fall
    // after 09:00:00, yet each task may start just once a day. An interval of 0 or -3 left
    // unclamped could repeat starts or stop them.
    for (int day = 10; day <= 12; ++day)
        for (std::time_t t = local(2024, 7, day, 8, 59, 3); t < local(2024, 7, day, 9, 2, 0); t += 10)
            scheduler.SchedulerTimerProc(profile, starter, t);
    EXPECT_EQ(starter.started, (std::vector<std::int32_t>{1, 2, 1, 2, 1, 2}));
}

TEST_F(LoadTasksTest, StartsAreWrittenBackAndSurviveAReload) {
    ScopedTimeZone zone("Europe/Berlin");
    const std::time_t start = local(2024, 7, 10, 14, 0, 0);
    CScheduler scheduler;
    ASSERT_EQ(load("[General]\nMaxTaskNO=7\n" +
                       section(7, {{"ActionOnceADay", "1"}, {"LastActionTime", "20240709 20:00:00"},
                                   {"Comment", "kept"}}),
                   scheduler)
                  .size(),
              1u);
    CSchedulerProfile profile(platform::fromUtf8(file));
    // Loads the same file again, now with the real start time in place of the 1000 used by the
    // helper.
    ASSERT_EQ(scheduler.LoadTasks(profile, start), S_OK);
    FakeStarter starter;
    // The tick is at 14:00:13, well past the 09:00:00 in the section. The task still starts,
    // because ActionOnceADay is set and its last start was the day before.
    scheduler.SchedulerTimerProc(profile, starter, start + 13);
    EXPECT_EQ(starter.started, std::vector<std::int32_t>{7});
    EXPECT_EQ(platform::ini::readString(file, u"Task_7", u"LastActionTime"), u"20240710 14:00:13");
    // Only LastActionTime may change; a key the scheduler does not know must stay in the section.
    EXPECT_EQ(platform::ini::readString(file, u"Task_7", u"Comment"), u"kept");

    // A reload takes the start from the file: no second start that day.
    ASSERT_EQ(scheduler.LoadTasks(profile, start), S_OK);
    // Ticks through the rest of the day. The new load has dropped what was in memory, so only the
    // time written to the file can hold back a second start.
    for (std::time_t t = start + 23; t < local(2024, 7, 10, 23, 59, 59); t += 10)
        scheduler.SchedulerTimerProc(profile, starter, t);
    EXPECT_EQ(starter.started.size(), 1u);
    // Three seconds after midnight it is a new date, and the task starts again although only about
    // ten hours have passed and 09:00:00 is still ahead.
    scheduler.SchedulerTimerProc(profile, starter, local(2024, 7, 11, 0, 0, 3));
    EXPECT_EQ(starter.started.size(), 2u);
    EXPECT_EQ(platform::ini::readString(file, u"Task_7", u"LastActionTime"), u"20240711 00:00:03");
}

TEST_F(LoadTasksTest, AFailedWriteKeepsTheStartInMemory) {
    ScopedTimeZone zone("UTC");
    CScheduler scheduler;
    ASSERT_EQ(load("[General]\nMaxTaskNO=1\n" + section(1), scheduler).size(), 1u);
    // The file's folder is gone: the write fails, the start time still holds in memory.
    CSchedulerProfile profile(platform::fromUtf8(dir / "gone/Scheduler.ini"));
    FakeStarter starter;
    // Thirty ticks from 09:00:03 to 09:04:53. If a failed write also lost the start time in
    // memory, each later tick could start the task again.
    for (std::time_t t = local(2024, 7, 10, 9, 0, 3); t < local(2024, 7, 10, 9, 5, 0); t += 10)
        scheduler.SchedulerTimerProc(profile, starter, t);
    EXPECT_EQ(starter.started, std::vector<std::int32_t>{1});
    // The failure must not go unnoticed: it leaves an error line in the log.
    EXPECT_NE(testenv::readText(logFile).find("[ERR] (CSchedulerProfile::SetLastActionTime)"), std::string::npos);
}

} // namespace
