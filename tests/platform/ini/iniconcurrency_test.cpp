/*
 * Lets several writers add keys to one INI file at the same time and checks that no update is
 * lost. One test starts this program twice as `ChildWriter`, passing the file and a key prefix
 * through the environment; the other uses threads and a reader that polls during the writing.
 * Prefixes keep the writers' keys apart, and `keyName` and `valueOf` let the checks rebuild every
 * expected pair afterwards.
 */
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "IniTestText.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace platform;
using namespace initest;

namespace {

constexpr int kKeysPerProcess = 500;

std::u16string keyName(const std::string& prefix, int i) { return ascii(prefix + "_" + std::to_string(i)); }
std::u16string valueOf(const std::string& prefix, int i) { return ascii("value of " + prefix + " " + std::to_string(i)); }

// [Keys] stands before [Tail], so each new key pushes the marker further down. A reader that still
// finds the marker has seen the file to its end.
const std::u16string kSeed = u"; written by two programs\n[General]\nMaxTaskNO=3\n\n[Keys]\n\n[Tail]\nMarker=kept\n";

} // namespace

// The work of one writer process; runs only when the test below starts this program again.
TEST(IniConcurrency, ChildWriter) {
    const char* file = std::getenv("INI_CHILD_FILE");
    const char* prefix = std::getenv("INI_CHILD_PREFIX");
    if (!file || !prefix) GTEST_SKIP() << "a child of TwoProcessesLoseNothing only";
    // The first failed write ends the test, and the child's exit status then tells the parent.
    for (int i = 0; i < kKeysPerProcess; ++i)
        ASSERT_EQ(ini::writeString(file, u"Keys", keyName(prefix, i), valueOf(prefix, i)), 0u) << i;
}

TEST(IniConcurrency, TwoProcessesLoseNothing) {
    testenv::TempDir dir;
    std::string file = dir / "Scheduler.ini";
    writeFile(file, encodeAs(Form::Utf16Le, kSeed, true));
    const std::vector<std::string> prefixes{"client", "scheduler"};
    // Starts at -1 so that a runner that stored no result counts as failed. Each thread writes its
    // own element, so no lock is needed.
    std::vector<int> status(prefixes.size(), -1);
    std::vector<std::thread> runners;
    // One thread per child keeps both processes running side by side. `p` is captured by value
    // because the loop goes on changing it.
    for (std::size_t p = 0; p < prefixes.size(); ++p)
        runners.emplace_back([&, p] {
            status[p] = testenv::runProcess(testenv::selfExe(), {"--gtest_filter=IniConcurrency.ChildWriter"},
                                            {{"INI_CHILD_FILE", file}, {"INI_CHILD_PREFIX", prefixes[p]}});
        });
    for (auto& t : runners) t.join();
    for (std::size_t p = 0; p < prefixes.size(); ++p) EXPECT_EQ(status[p], 0) << prefixes[p];

    // Two prefixes with 500 keys make 1000. This count matters beside the exit status, since a
    // child that skipped its work would also end with 0.
    EXPECT_EQ(ini::keyNames(file, u"Keys").size(), prefixes.size() * kKeysPerProcess);
    for (const auto& prefix : prefixes)
        for (int i = 0; i < kKeysPerProcess; ++i)
            ASSERT_EQ(ini::readString(file, u"Keys", keyName(prefix, i)), valueOf(prefix, i)) << prefix << " " << i;
    EXPECT_EQ(ini::getInt(file, u"General", u"MaxTaskNO", 0), 3);
    EXPECT_EQ(ini::readString(file, u"Tail", u"Marker"), u"kept");
    // The byte order mark must survive the rewrites, or the file would no longer read as UTF-16LE.
    EXPECT_EQ(fileBytes(file).substr(0, 2), "\xFF\xFE");
}

TEST(IniConcurrency, ThreadsLoseNothingAndReadersNeverSeeAPartialFile) {
    constexpr int kThreads = 8, kKeys = 40;
    testenv::TempDir dir;
    std::string file = dir / "Scheduler.ini";
    writeFile(file, encodeAs(Form::Utf16Le, kSeed, true));

    std::atomic<int> writersLeft{kThreads};
    std::atomic<int> failures{0};
    std::thread reader([&] {
        // Keys are only added, so every read must hold the marker and at least as many keys as
        // the read before it.
        std::size_t seen = 0;
        while (writersLeft.load() > 0) {
            auto keys = ini::keyNames(file, u"Keys");
            // A file caught half written would show fewer keys than before or lack the marker,
            // which comes last.
            if (keys.size() < seen || ini::readString(file, u"Tail", u"Marker") != u"kept") ++failures;
            seen = std::max(seen, keys.size());
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            std::string prefix = "t" + std::to_string(t);
            for (int i = 0; i < kKeys; ++i)
                if (ini::writeString(file, u"Keys", keyName(prefix, i), valueOf(prefix, i)) != 0) ++failures;
            // Counted down even after failed writes, as the reader loops until this reaches 0 and
            // the join below would otherwise hang.
            --writersLeft;
        });
    for (auto& w : writers) w.join();
    reader.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ini::keyNames(file, u"Keys").size(), std::size_t(kThreads * kKeys));
    // The section is asked for as "keys" although the file says [Keys], so the lookup must ignore
    // case here too.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(ini::readString(file, u"keys", keyName("t" + std::to_string(t), i)),
                      valueOf("t" + std::to_string(t), i));
}
