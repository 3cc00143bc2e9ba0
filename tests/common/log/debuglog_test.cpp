/*
 * Checks the debug log from two sides. The DebugLogLine tests call the formatting functions
 * directly, while the DebugLogProcess tests start a probe program and examine its output, its
 * error stream and the files it leaves. LoggerSandbox prepares the folder and settings, run starts
 * one process there, and file gives the path of a result. Runs of the same sandbox share its
 * files, which is how the tests see what a second process does to an existing log.
 */
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "common/log/DebugLogInternal.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

namespace {

// A copy of the probe program and the logger library in a folder of their own, with the
// LogSettings.ini the test gives; each run is a fresh process, as settings are read once.
class LoggerSandbox {
public:
    // Empty settings mean that no LogSettings.ini exists, rather than an empty one.
    explicit LoggerSandbox(const std::string& settings) {
        for (const char* f : {"log_probe", "libDuvaCommon.so", "liblog_probe_lib.so"}) {
            auto bytes = testenv::readBytes(testenv::binDir() + "/" + f);
            // Only the contents are copied, so the execute permission is set separately; run could
            // not start the probe without it.
            testenv::writeBytes(dir_ / f, bytes);
            ::chmod((dir_ / f).c_str(), 0755);
        }
        if (!settings.empty()) testenv::writeText(dir_ / "LogSettings.ini", settings);
        // Must exist before run, whose cd would otherwise fail and keep the probe from starting.
        testenv::makeDirs(dir_ / "cwd");
    }
    // The shell takes the first word after its script as $0 and the rest as $@, so the cwd folder
    // is entered and the probe started with args. The quotes keep blanks and empty arguments
    // intact, and exec puts the probe in the shell's place, so the exit code is the probe's own.
    int run(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr,
            std::map<std::string, std::string> env = {}) {
        // Relative log files are relative to the current folder; the probe runs in dir/cwd.
        std::vector<std::string> full{"-c", "cd \"$0\" && exec \"$@\"", dir_ / "cwd", dir_ / "log_probe"};
        full.insert(full.end(), args.begin(), args.end());
        return testenv::runProcess("/bin/sh", full, env, out, err);
    }
    std::string file(const std::string& rel) const { return dir_ / rel; }

private:
    testenv::TempDir dir_;
};

// A closing line feed adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

} // namespace

TEST(DebugLogLine, SourcePrefixHasTwoBlanksBeforeTheLevelAndNoBuildFolders) {
    _DEBUG_LOG_SITE site{"src/engine/synclog/CSyncLog.cpp", 120, u" (CSyncLog::openLogFile)", u"", DBG_LOG_ERR};
    // Format 0 keeps what follows the last slash, and format 1 keeps the path as the site gives
    // it.
    EXPECT_EQ(debuglog::formatLogSourcePrefix(site, 0), u"CSyncLog.cpp(120):  [ERR] (CSyncLog::openLogFile): ");
    EXPECT_EQ(debuglog::formatLogSourcePrefix(site, 1),
              u"src/engine/synclog/CSyncLog.cpp(120):  [ERR] (CSyncLog::openLogFile): ");
    _DEBUG_LOG_SITE bare{"plain.cpp", 1, u" (f)", u"", DBG_LOG_TRC};
    EXPECT_EQ(debuglog::formatLogSourcePrefix(bare, 0), u"plain.cpp(1):  [TRC] (f): ");
}

TEST(DebugLogLine, LongLinesAreCutTo510UnitsAndALineFeed) {
    struct Case { std::size_t messageUnits; std::size_t lineUnits; bool cut; };
    // The edge lies between 510 and 511: both give 511 units, but the first keeps its whole
    // message and the second loses one x to make room for the line feed.
    const Case cases[] = {{10, 11, false}, {509, 510, false}, {510, 511, false}, {511, 511, true}, {1000, 511, true}};
    for (const auto& c : cases) {
        auto line = debuglog::formatDebugLogLine(u"", u"", std::u16string(c.messageUnits, u'x'));
        EXPECT_EQ(line.size(), c.lineUnits) << c.messageUnits;
        EXPECT_EQ(line.back(), u'\n');
        // The first line feed found is also the last unit, so there is exactly one.
        EXPECT_EQ(line.find(u'\n'), line.size() - 1);
    }
}

TEST(DebugLogLine, TimePrefixes) {
    EXPECT_EQ(debuglog::formatLogTimePrefix(0), u"");
    // A format outside the known ones adds no prefix, just as 0 does.
    EXPECT_EQ(debuglog::formatLogTimePrefix(7), u"");
    // The clock changes from run to run, so only the shape of the prefix is matched.
    std::string t1 = platform::toUtf8(debuglog::formatLogTimePrefix(1));
    EXPECT_TRUE(std::regex_match(t1, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d: )"))) << t1;
    std::string t2 = platform::toUtf8(debuglog::formatLogTimePrefix(2));
    EXPECT_TRUE(std::regex_match(t2, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d: )"))) << t2;
    std::string t3 = platform::toUtf8(debuglog::formatLogTimePrefix(3));
    EXPECT_TRUE(std::regex_match(t3, std::regex(R"(\d+\.\d\d\d: )"))) << t3;
}

TEST(DebugLogProcess, WithoutSettingsEverythingGoesToTheDebuggerChannel) {
    LoggerSandbox box("");
    std::string out;
    ASSERT_EQ(box.run({"level", "TRC", "hello"}, &out, nullptr, {{"DUVA_DEBUGGER_OUTPUT", box.file("sink")}}), 0);
    // The probe prints what the logging call returned: the 50 characters of the line below, line
    // feed included.
    EXPECT_EQ(out, "50\n");
    // The 24 is where the call stands in probe_main.cpp, so moving that call changes this text and
    // the one in TimeAndSourceFormatsFromTheSettings.
    EXPECT_EQ(testenv::readText(box.file("sink")), "probe_main.cpp(24):  [TRC] (CProbe::level): hello\n");
    EXPECT_FALSE(testenv::exists(box.file("cwd/DbgLog.txt")));
}

TEST(DebugLogProcess, DestinationsAndLevels) {
    // The where field is a path inside the sandbox or the word "stderr", and null when nothing may
    // be written.
    struct Case { std::string settings; const char* level; bool written; const char* where; };
    // Level 0 lets ERR through and stops WRN, and level 1 still stops TRC. Without a LogFile entry
    // the name is DbgLog.txt, and the last row shows that section and key names match in either
    // case.
    const Case cases[] = {
        {"[LOG]\nDestination=5\n", "ERR", false, nullptr},
        {"[LOG]\nDestination=0\n", "ERR", false, nullptr},
        {"[LOG]\nDestination=3\nLevel=0\n", "WRN", false, nullptr},
        {"[LOG]\nDestination=3\nLevel=0\n", "ERR", true, "cwd/DbgLog.txt"},
        {"[LOG]\nDestination=3\nLevel=7\n", "INF", true, "cwd/DbgLog.txt"},
        {"[LOG]\nDestination=3\nLevel=1\n", "TRC", false, nullptr},
        {"[LOG]\nDestination=2\nLogFile=mine.log\n", "INF", true, "cwd/mine.log"},
        {"[log]\ndestination=4\n", "ERR", true, "stderr"},
    };
    for (const auto& c : cases) {
        // A new sandbox for each row, so a log left by an earlier row cannot satisfy or spoil the
        // checks.
        LoggerSandbox box(c.settings);
        std::string out, err;
        ASSERT_EQ(box.run({"level", c.level, "msg"}, &out, &err), 0);
        int n = std::stoi(out);
        SCOPED_TRACE(c.settings + c.level);
        if (!c.written) {
            EXPECT_EQ(n, 0);
            EXPECT_FALSE(testenv::exists(box.file("cwd/DbgLog.txt")));
            EXPECT_TRUE(err.empty());
            continue;
        }
        std::string text = std::string(c.where) == "stderr" ? err : testenv::readText(box.file(c.where));
        // The returned count is the whole size of the output, so the single line is all that was
        // written.
        EXPECT_EQ(static_cast<std::size_t>(n), text.size());
        EXPECT_NE(text.find(std::string("  [") + c.level + "] (CProbe::level): msg\n"), std::string::npos) << text;
    }
}

// Destination 2 starts the file afresh in each process, so only "second" remains; destination 3
// adds to what is there, so both lines do.
TEST(DebugLogProcess, SharedFileIsEmptiedPerProcessAppendFileKeepsGrowing) {
    LoggerSandbox shared("[LOG]\nDestination=2\n");
    ASSERT_EQ(shared.run({"level", "ERR", "first"}), 0);
    ASSERT_EQ(shared.run({"level", "ERR", "second"}), 0);
    auto text = testenv::readText(shared.file("cwd/DbgLog.txt"));
    EXPECT_EQ(lines(text).size(), 1u);
    EXPECT_NE(text.find("second"), std::string::npos);

    LoggerSandbox append("[LOG]\nDestination=3\n");
    ASSERT_EQ(append.run({"level", "ERR", "first"}), 0);
    ASSERT_EQ(append.run({"level", "ERR", "second"}), 0);
    EXPECT_EQ(lines(testenv::readText(append.file("cwd/DbgLog.txt"))).size(), 2u);
}

TEST(DebugLogProcess, TimeAndSourceFormatsFromTheSettings) {
    LoggerSandbox box("[LOG]\nDestination=3\nTimeDateFormat=2\nSourceFileFormat=1\n");
    ASSERT_EQ(box.run({"level", "ERR", "x"}), 0);
    std::string text = testenv::readText(box.file("cwd/DbgLog.txt"));
    // regex_match must cover the entire text, so a second line or a longer folder path in front of
    // tests/ would fail.
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d: tests/common/log/probe_main\.cpp\(24\):  \[ERR\] \(CProbe::level\): x\n)")))
        << text;
}

TEST(DebugLogProcess, ALongMessageYieldsA510CharacterLine) {
    LoggerSandbox box("[LOG]\nDestination=3\n");
    std::string out;
    ASSERT_EQ(box.run({"long", "1000"}, &out), 0);
    // The prefix counts towards the limit, so fewer than 510 of the 1000 x's survive; the last of
    // the 511 is the line feed.
    EXPECT_EQ(out, "511\n");
    std::string text = testenv::readText(box.file("cwd/DbgLog.txt"));
    ASSERT_EQ(text.size(), 511u);
    EXPECT_EQ(text.back(), '\n');
}

TEST(DebugLogProcess, UnconvertibleUnitsBecomeQuestionMarksInThe8BitLog) {
    LoggerSandbox box("[LOG]\nDestination=3\n");
    // "a", a lone surrogate, "é", and a proper pair
    ASSERT_EQ(box.run({"text16", "61", "DC81", "E9", "D83D", "DE00"}), 0);
    std::string text = testenv::readText(box.file("cwd/DbgLog.txt"));
    // The log is UTF-8. The lone surrogate turns into one question mark, while the pair is joined
    // first and gives a single four-byte character.
    EXPECT_NE(text.find(": a?\xC3\xA9\xF0\x9F\x98\x80\n"), std::string::npos) << text;
}

TEST(DebugLogProcess, EightThreadsWriteWholeLinesIntoOneSharedFile) {
    LoggerSandbox box("[LOG]\nDestination=2\n");
    ASSERT_EQ(box.run({"threads", "8", "1000"}), 0);
    auto all = lines(testenv::readText(box.file("cwd/DbgLog.txt")));
    ASSERT_EQ(all.size(), 8000u);
    // The pattern spans a whole line from file name to "end", so lines torn or mixed by another
    // thread do not match. The order of the threads is left open.
    std::regex whole(R"(probe_main\.cpp\(\d+\):  \[INF\] \(CProbe::thread\): thread [0-7] line \d+ end)");
    for (const auto& l : all) ASSERT_TRUE(std::regex_match(l, whole)) << l;
}

TEST(DebugLogProcess, ProgramAndLibrariesShareOneLogFile) {
    LoggerSandbox box("[LOG]\nDestination=2\n");
    ASSERT_EQ(box.run({"library", "5"}), 0);
    auto all = lines(testenv::readText(box.file("cwd/DbgLog.txt")));
    // Five lines come from the program and five from the library. Had the library emptied the file
    // again on its first write, the program's lines would be gone.
    ASSERT_EQ(all.size(), 10u);
    EXPECT_NE(all.front().find("program line 0"), std::string::npos);
    EXPECT_NE(all.back().find("library line 4"), std::string::npos);
}
