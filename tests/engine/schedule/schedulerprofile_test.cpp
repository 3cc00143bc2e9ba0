/*
 * Checks the schedule file by writing it through CSchedulerProfile in a temporary home and reading
 * it back by another way, either as raw bytes or key by key through the ini layer. The last test
 * starts this same program twice as child processes that write one file at the same time. A child
 * is told its role and file through two environment variables, and does its work while static
 * objects are being initialized, so no test runs in it. The parent waits for both children before
 * it looks for lost entries.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "engine/schedule/SchedulerNotifier.h"
#include "engine/schedule/SchedulerProfile.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

namespace {

// Must stay above 8 * kClientSections: the client spends 8 * 50 = 400 writes on task sections and
// the remaining 100 on MaxTaskNO.
constexpr int kWritesPerProcess = 500;
constexpr int kClientSections = 50;

// Single-digit time and date parts show the zero padding: 7, 5, 9 must become 07:05:09. The
// interval of 0 is deliberate too, since the file is expected to hold 1 for it.
_SCHEDULE_TASK_VALUES sampleValues() {
    _SCHEDULE_TASK_VALUES v;
    v.taskEnable = 1;
    v.actionOnceADay = 0;
    v.dayInterval = 0;
    v.hour = 7;
    v.minute = 5;
    v.second = 9;
    v.year = 2024;
    v.month = 3;
    v.day = 3;
    v.appPath = u"/opt/duva/DuvaUtil";
    v.appParam = u"/sched 7";
    return v;
}

// The file's text: UTF-16LE after a byte-order mark.
std::string fileText(const std::u16string& path) {
    auto bytes = testenv::readBytes(platform::toUtf8(path));
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    std::u16string text;
    // The low byte comes first, so 0x5B 0x00 becomes '['. The bound i + 1 keeps a lone last byte
    // from being read as half of a pair.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return platform::toUtf8(text);
}

// The marker keeps an absent key apart from one that is present with an empty value.
std::string get(const std::u16string& path, const std::u16string& section, const std::u16string& key) {
    auto v = platform::ini::readString(platform::toUtf8(path), section, key);
    return v ? platform::toUtf8(*v) : "<missing>";
}

// Child mode: one of two processes writing the same schedule file at once. The client writes
// task sections, the scheduler side the last start of each of them.
int runWriterIfAsked() {
    // Both variables are needed. In an ordinary run they are unset, and the return lets the tests
    // start.
    const char* role = std::getenv("DUVA_TEST_SCHEDULE_WRITER");
    const char* file = std::getenv("DUVA_TEST_SCHEDULE_FILE");
    if (!role || !file) return 0;
    std::u16string path = platform::fromUtf8(file);
    CSchedulerProfile profile(path);
    if (std::string(role) == "client") {
        // 50 task sections of 8 keys and 100 MaxTaskNO updates: 500 writes.
        for (int i = 1; i <= kClientSections; ++i) {
            // Client sections are numbered 1001 to 1050 and scheduler sections 1 to 500, so the
            // two never write the same key. An entry missing afterwards was lost by one process
            // writing over the other's work.
            _SCHEDULE_TASK_VALUES v = sampleValues();
            v.appParam = platform::fromUtf8("/sched " + std::to_string(1000 + i));
            // Each kind of write has its own exit code, 2, 3 or 4, so the parent's failed
            // comparison tells which one went wrong.
            if (FAILED(profile.SetTaskDataSection(static_cast<std::uint32_t>(1000 + i), v))) std::_Exit(2);
        }
        for (int i = 1; i <= kWritesPerProcess - 8 * kClientSections; ++i) {
            if (FAILED(profile.SetMaxTaskNO(i))) std::_Exit(3);
        }
    } else {
        for (int i = 1; i <= kWritesPerProcess; ++i) {
            // The number runs to 500, past any real seconds. It only has to make the value unique
            // to its section.
            std::u16string value = platform::fromUtf8("20240303 09:00:" + std::to_string(i));
            if (platform::ini::writeString(file, CSchedulerProfile::sectionName(static_cast<std::uint32_t>(i)),
                                           std::u16string_view(u"LastActionTime"), std::u16string_view(value)) != 0)
                std::_Exit(4);
        }
    }
    // Ends the child without running exit handlers or static destructors, and before main can hand
    // over to the test runner.
    std::_Exit(0);
}
// The initializer makes the call before main. Whatever the writer uses must therefore work without
// set-up done in main.
const int writerHook = runWriterIfAsked();

class FakeNotifier : public ISchedulerNotifier {
public:
    void scheduleChanged() override { ++calls; }
    int calls = 0;
};

// The path is asked for in SetUp, when the temporary home is already in place. Asking creates no
// folder, so the fixture makes Tasks itself before a test writes.
class SchedulerProfileTest : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    std::u16string path;
    void SetUp() override {
        ASSERT_EQ(CSchedulerProfile::GetSchedulerSettingsPath(path), S_OK);
        testenv::makeDirs(platform::toUtf8(platform::fromUtf8(home.dataHome()) + u"/BRIMVALE/Duvanel/2.0/Tasks"));
    }
};

} // namespace

TEST_F(SchedulerProfileTest, PathLiesInTheClientsTaskFolderAndNothingIsCreated) {
    EXPECT_EQ(platform::toUtf8(path), home.dataHome() + "/BRIMVALE/Duvanel/2.0/Tasks/Scheduler.ini");
    EXPECT_FALSE(testenv::exists(platform::toUtf8(path)));
}

// Pins the order of sections and keys as well as the values. General comes first because MaxTaskNO
// is written first.
TEST_F(SchedulerProfileTest, WritesTheExactText) {
    CSchedulerProfile profile(path);
    ASSERT_EQ(profile.SetMaxTaskNO(8), S_OK);
    ASSERT_EQ(profile.SetTaskDataSection(7, sampleValues()), S_OK);
    EXPECT_EQ(fileText(path),
              "[General]\r\n"
              "MaxTaskNO=8\r\n"
              "[Task_7]\r\n"
              "TaskNo=7\r\n"
              "TaskEnable=1\r\n"
              "ActionOnceADay=0\r\n"
              "DayInterval=1\r\n"
              "ActionTimeInday=07:05:09\r\n"
              "StartDate=20240303\r\n"
              "AppPath=/opt/duva/DuvaUtil\r\n"
              "AppParam=/sched 7\r\n");
}

TEST_F(SchedulerProfileTest, StartDateInEitherFormGivesTheSameText) {
    CSchedulerProfile profile(path);
    _SCHEDULE_TASK_VALUES tmForm = sampleValues();
    // 124 + 1900 gives 2024 and 2 + 1 gives 3, the same date as the sample's 2024 and 3.
    tmForm.year = 124;  // years since 1900, months from 0
    tmForm.month = 2;
    tmForm.dayInterval = 3;
    ASSERT_EQ(profile.SetTaskDataSection(1, tmForm), S_OK);
    ASSERT_EQ(profile.SetTaskDataSection(2, sampleValues()), S_OK);
    EXPECT_EQ(get(path, u"Task_1", u"StartDate"), "20240303");
    EXPECT_EQ(get(path, u"Task_2", u"StartDate"), "20240303");
    EXPECT_EQ(get(path, u"Task_1", u"DayInterval"), "3");
}

// The second write goes to a section that already exists and must replace only the client's own
// keys. Dropping the whole section first would lose the last start.
TEST_F(SchedulerProfileTest, EditingKeepsTheSchedulersLastActionTime) {
    CSchedulerProfile profile(path);
    ASSERT_EQ(profile.SetTaskDataSection(4, sampleValues()), S_OK);
    ASSERT_EQ(platform::ini::writeString(platform::toUtf8(path), u"Task_4", std::u16string_view(u"LastActionTime"),
                                         std::u16string_view(u"20240303 07:05:10")),
              0u);
    _SCHEDULE_TASK_VALUES edited = sampleValues();
    edited.actionOnceADay = 1;
    edited.hour = 23;
    ASSERT_EQ(profile.SetTaskDataSection(4, edited), S_OK);
    EXPECT_EQ(get(path, u"Task_4", u"LastActionTime"), "20240303 07:05:10");
    EXPECT_EQ(get(path, u"Task_4", u"ActionOnceADay"), "1");
    EXPECT_EQ(get(path, u"Task_4", u"ActionTimeInday"), "23:05:09");
}

TEST_F(SchedulerProfileTest, RemovingATaskDropsItsSectionAndTellsTheScheduler) {
    CSchedulerProfile profile(path);
    ASSERT_EQ(profile.SetTaskDataSection(4, sampleValues()), S_OK);
    ASSERT_EQ(profile.SetTaskDataSection(5, sampleValues()), S_OK);
    FakeNotifier notifier;
    ASSERT_EQ(profile.removeTask(4, notifier), S_OK);
    EXPECT_EQ(notifier.calls, 1);
    EXPECT_EQ(get(path, u"Task_4", u"TaskNo"), "<missing>");
    EXPECT_EQ(get(path, u"Task_5", u"TaskNo"), "5");
}

// Removal must send its notice only after the write succeeded; otherwise the scheduler would be
// told of a change that is not in the file.
TEST_F(SchedulerProfileTest, AFailedWriteIsReportedAndNothingIsSent) {
    // A folder where the file should be: nothing can be written there.
    testenv::makeDirs(platform::toUtf8(path));
    CSchedulerProfile profile(path);
    FakeNotifier notifier;
    EXPECT_EQ(profile.SetMaxTaskNO(3), E_FAIL);
    EXPECT_EQ(profile.SetTaskDataSection(3, sampleValues()), E_FAIL);
    EXPECT_EQ(profile.removeTask(3, notifier), E_FAIL);
    EXPECT_EQ(notifier.calls, 0);
}

TEST_F(SchedulerProfileTest, TwoProcessesWritingAtOnceLoseNothing) {
    std::string file = platform::toUtf8(path);
    int clientRc = -1, schedulerRc = -1;
    // runProcess returns the child's exit code and so blocks until it ends. One thread for each
    // child lets the two overlap.
    std::thread client([&] {
        clientRc = testenv::runProcess(testenv::selfExe(), {},
                                       {{"DUVA_TEST_SCHEDULE_WRITER", "client"}, {"DUVA_TEST_SCHEDULE_FILE", file}});
    });
    std::thread scheduler([&] {
        schedulerRc = testenv::runProcess(testenv::selfExe(), {},
                                          {{"DUVA_TEST_SCHEDULE_WRITER", "scheduler"}, {"DUVA_TEST_SCHEDULE_FILE", file}});
    });
    client.join();
    scheduler.join();
    // Checked only after both joins: a fatal assertion returns from the test, and destroying a
    // thread that is still joinable ends the program.
    ASSERT_EQ(clientRc, 0);
    ASSERT_EQ(schedulerRc, 0);

    // The client counts up from 1, so its last update, 500 - 400 = 100, must be the value that
    // stays.
    EXPECT_EQ(get(path, u"General", u"MaxTaskNO"), std::to_string(kWritesPerProcess - 8 * kClientSections));
    for (int n = 1001; n <= 1000 + kClientSections; ++n) {
        std::u16string section = CSchedulerProfile::sectionName(static_cast<std::uint32_t>(n));
        EXPECT_EQ(get(path, section, u"TaskNo"), std::to_string(n));
        EXPECT_EQ(get(path, section, u"AppParam"), "/sched " + std::to_string(n));
    }
    for (int i = 1; i <= kWritesPerProcess; ++i) {
        EXPECT_EQ(get(path, CSchedulerProfile::sectionName(static_cast<std::uint32_t>(i)), u"LastActionTime"),
                  "20240303 09:00:" + std::to_string(i))
            << "section " << i;
    }
}
