// Deep trees: a chain of folders far longer than any path syncs whole, and one deeper than the
// file layer's bound fails its listing clearly with nothing changed.
#include "SyncTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/ResultCodes.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/Tree.h"
#include "platform/handle/UniqueFd.h"

using namespace synctest;

namespace {

// A chain of `levels` folders `name` below `root`, each made through its parent's descriptor
// (a deep chain is longer than any path), with "f.txt" holding `text` in the deepest.
void makeChain(const std::string& root, std::size_t levels, const std::string& text, const char* name = "a") {
    testenv::makeDirs(root);
    platform::UniqueFd cur(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(cur.valid());
    for (std::size_t i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(cur.get(), name, 0755), 0) << "level " << i;
        cur.reset(::openat(cur.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        ASSERT_TRUE(cur.valid());
    }
    platform::UniqueFd f(::openat(cur.get(), "f.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ASSERT_TRUE(f.valid());
    ASSERT_EQ(::write(f.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// How many levels of `name` lie below `root`, and what "f.txt" holds in the deepest ("" if none).
std::size_t chainDepth(const std::string& root, std::string& text, const char* name = "a") {
    platform::UniqueFd cur(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t depth = 0;
    for (;;) {
        platform::UniqueFd next(::openat(cur.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) break;
        cur = std::move(next);
        ++depth;
    }
    text.clear();
    platform::UniqueFd f(::openat(cur.get(), "f.txt", O_RDONLY | O_CLOEXEC));
    char buf[256];
    ssize_t n = f.valid() ? ::read(f.get(), buf, sizeof buf) : 0;
    if (n > 0) text.assign(buf, static_cast<std::size_t>(n));
    return depth;
}

class SyncDeep : public ManagerFixture {
protected:
    TestRow row{"row", journal};

    void TearDown() override {
        mgr.reset();
        // Deeper than a path can name: removed through descriptors.
        for (const char* side : {"s", "t"})
            if (testenv::exists(dir(side))) {
                EXPECT_EQ(platform::fs::deleteTree(u16(dir(side))), S_OK);
            }
        ManagerFixture::TearDown();
    }
    // Runs the task; the files created, deleted and overwritten.
    std::uint32_t run() {
        row.results.clear();
        syncAll({makeTask(1, "deep", dir("s"), dir("t"), &row)});
        return row.results.empty() ? 0 : row.results.back().itemsCompleted;
    }
    bool succeeded() const { return journal.of("main").back().wParam == 1; }
};

} // namespace

TEST_F(SyncDeep, AChainLongerThanAnyPathSyncsWholeAndThenHasNothingToDo) {
    // 400 levels of 15 bytes: 6,000 bytes of path, past what a path may hold (4,096).
    constexpr std::size_t kLevels = 400;
    constexpr const char* kName = "folder-level-x";
    makeChain(dir("s"), kLevels, "bottom", kName);
    testenv::makeDirs(dir("t"));
    EXPECT_EQ(run(), 1u);
    EXPECT_TRUE(succeeded()) << taskLog(1).substr(0, 2000);
    std::string text;
    EXPECT_EQ(chainDepth(dir("t"), text, kName), kLevels);
    EXPECT_EQ(text, "bottom");

    const std::size_t logSize = taskLog(1).size();
    EXPECT_EQ(run(), 0u);
    EXPECT_TRUE(succeeded());
    EXPECT_EQ(taskLog(1).find("Create Directory", logSize), std::string::npos);
}

TEST_F(SyncDeep, AChainDeeperThanTheBoundFailsItsListingAndChangesNothing) {
    makeChain(dir("s"), platform::fs::kMaxFolderDepth + 1, "too deep");
    testenv::makeDirs(dir("t"));
    testenv::writeText(dir("t/keep.txt"), "kept");
    EXPECT_EQ(run(), 0u);
    EXPECT_FALSE(succeeded());
    EXPECT_NE(taskLog(1).find("The filename or extension is too long."), std::string::npos) << taskLog(1);
    std::string text;
    EXPECT_EQ(chainDepth(dir("t"), text), 0u);
    EXPECT_EQ(testenv::readText(dir("t/keep.txt")), "kept");
}
