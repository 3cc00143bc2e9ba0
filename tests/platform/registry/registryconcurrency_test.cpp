/*
 * Checks that registry changes survive being made by several processes or threads at once, and
 * that a hive file cannot be loaded separately while keys in it are open. The parent tests start
 * this same program again with a role in the environment; RegistryChild.Run does that role's work
 * and its exit status carries the result back. Parent and child share nothing in memory, so what
 * one sees of the other comes through the hive.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryPath.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace platform::registry;

namespace {

constexpr std::u16string_view kKey = u"Software\\Brimvale\\Duvanel\\RestorePoint";
// Enough interleaving to lose an update if adjustments were not atomic, yet well inside the hive's
// 10 s lock wait when every commit waits on a busy disk.
constexpr int kAdjustments = 100;

// role is stored after extra is copied, so it wins over an entry of the same name. The filter
// limits the child to one test, and gtest exits with 0 when that test passes, so callers compare
// the result with 0.
int runChild(const std::string& role, const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> env = extra;
    env["REG_CHILD_ROLE"] = role;
    return testenv::runProcess(testenv::selfExe(), {"--gtest_filter=RegistryChild.Run"}, env);
}

} // namespace

// The work of a child process; runs only when a test below starts this program again.
TEST(RegistryChild, Run) {
    const char* role = std::getenv("REG_CHILD_ROLE");
    if (!role) GTEST_SKIP() << "a child of the tests below only";
    std::string r = role;
    RegistryKey key;
    if (r == "adjust") {
        ASSERT_EQ(RegistryKey::create(Root::CurrentUser, kKey, key), 0u);
        for (int i = 0; i < kAdjustments; ++i) ASSERT_EQ(key.adjustQword(u"CURRENT SIZE", 1, true), 0u) << i;
    } else if (r == "read-then-write") {
        // The capitals differ from the spelling the parent created the key with, so this open
        // succeeds only if names are matched without regard to case.
        ASSERT_EQ(RegistryKey::open(Root::CurrentUser, u"SOFTWARE\\BRIMVALE\\DUVANEL\\RESTOREPOINT", key), 0u);
        std::u16string s;
        ASSERT_EQ(key.queryString(u"Marker", s), 0u);
        ASSERT_EQ(s, u"from parent");
        ASSERT_EQ(key.setString(u"Marker", u"from child"), 0u);
        RegistryKey sub;
        ASSERT_EQ(key.createSubKey(u"Child", sub), 0u);
    } else if (r == "load") {
        RegistryKey hive;
        std::uint32_t err = RegistryKey::loadHive(currentUserHivePath(), hive);
        // stoul reads the expected code as decimal, so callers pass 32 for a sharing violation.
        // This role needs REG_CHILD_EXPECT set, since getenv would otherwise hand stoul a null
        // pointer.
        ASSERT_EQ(err, static_cast<std::uint32_t>(std::stoul(std::getenv("REG_CHILD_EXPECT"))));
    } else {
        FAIL() << "unknown role " << r;
    }
}

TEST(RegistryConcurrency, ChangesAreVisibleToOtherProcessesAtOnce) {
    testenv::ScopedHome home;
    RegistryKey key;
    ASSERT_EQ(RegistryKey::create(Root::CurrentUser, kKey, key), 0u);
    ASSERT_EQ(key.setString(u"Marker", u"from parent"), 0u);
    ASSERT_EQ(runChild("read-then-write"), 0);
    // The handle opened before the child ran sees its committed changes.
    std::u16string s;
    ASSERT_EQ(key.queryString(u"marker", s), 0u);
    EXPECT_EQ(s, u"from child");
    RegistryKey sub;
    EXPECT_EQ(key.openSubKey(u"child", sub), 0u);
}

TEST(RegistryConcurrency, FourProcessesAdjustingTogetherLoseNothing) {
    testenv::ScopedHome home;
    constexpr int kProcesses = 4;
    std::vector<int> status(kProcesses, -1);
    std::vector<std::thread> runners;
    // runChild blocks until its process ends, so each gets a thread of its own and the processes
    // overlap. status has its full size beforehand and each thread writes only its own slot, so no
    // lock is needed; p is captured by value because the loop changes it.
    for (int p = 0; p < kProcesses; ++p) runners.emplace_back([&, p] { status[p] = runChild("adjust"); });
    for (auto& t : runners) t.join();
    for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(status[p], 0) << p;
    RegistryKey key;
    ASSERT_EQ(RegistryKey::open(Root::CurrentUser, kKey, key), 0u);
    std::uint64_t v = 0;
    ASSERT_EQ(key.queryQword(u"CURRENT SIZE", v), 0u);
    EXPECT_EQ(v, static_cast<std::uint64_t>(kProcesses * kAdjustments));
}

TEST(RegistryConcurrency, ThreadsSharingOneHandleLoseNothing) {
    testenv::ScopedHome home;
    RegistryKey key;
    ASSERT_EQ(RegistryKey::create(Root::CurrentUser, kKey, key), 0u);
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                if (key.adjustQword(u"CURRENT SIZE", 2, true) != 0) ++failures;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    std::uint64_t v = 0;
    ASSERT_EQ(key.queryQword(u"CURRENT SIZE", v), 0u);
    // 4 threads times 50 rounds times 2 gives 400; one lost adjustment would leave 398.
    EXPECT_EQ(v, static_cast<std::uint64_t>(kThreads * kEach * 2));
}

TEST(RegistryConcurrency, AHiveInUseCannotBeLoaded) {
    testenv::ScopedHome home;
    std::string hive = currentUserHivePath();
    RegistryKey loaded;
    EXPECT_EQ(RegistryKey::loadHive(hive, loaded), win32::ERROR_FILE_NOT_FOUND);
    {
        RegistryKey key;
        ASSERT_EQ(RegistryKey::create(Root::CurrentUser, u"Software\\BRIMVALE\\Duvanel\\RestorePoint", key), 0u);
        RegistryKey other;
        ASSERT_EQ(RegistryKey::create(Root::CurrentUser, u"Software\\BRIMVALE\\Kestrom", other), 0u);
        // An open handle, in this process or another, makes the hive in use.
        EXPECT_EQ(RegistryKey::loadHive(hive, loaded), win32::ERROR_SHARING_VIOLATION);
        EXPECT_EQ(runChild("load", {{"REG_CHILD_EXPECT", "32"}}), 0);
    }
    // Both keys went out of scope, so the hive is free. The child's own load ends with its
    // process, which lets the parent load the hive next.
    EXPECT_EQ(runChild("load", {{"REG_CHILD_EXPECT", "0"}}), 0);

    // A clean-up: load, delete the product's tree, unload. A key opened from the loaded hive
    // keeps it loaded after the root handle is gone.
    ASSERT_EQ(RegistryKey::loadHive(hive, loaded), 0u);
    RegistryKey software;
    ASSERT_EQ(loaded.openSubKey(u"Software\\BRIMVALE", software), 0u);
    loaded.close();
    EXPECT_EQ(runChild("load", {{"REG_CHILD_EXPECT", "32"}}), 0);
    EXPECT_EQ(software.deleteTree(u"Duvanel"), 0u);
    EXPECT_EQ(software.deleteTree(u"Duvanel"), win32::ERROR_FILE_NOT_FOUND);
    software.close();

    // With software closed, the opens below go through CurrentUser again: the deleted tree is gone
    // while its sibling is still there, so the deletion reached the hive and took nothing beside
    // it.
    RegistryKey key;
    EXPECT_EQ(RegistryKey::open(Root::CurrentUser, u"Software\\BRIMVALE\\Duvanel", key), win32::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegistryKey::open(Root::CurrentUser, u"Software\\BRIMVALE\\Kestrom", key), 0u);
}
