// The walks over real folders, listed by the local file access.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "OperatorFixture.h"
#include "fileaccess/FileAccess.h"
#include "platform/text/Utf.h"

using namespace optest;

namespace {

// Compares two real temporary folders and checks the planned action for each pair together with
// the counts and byte totals. SetUp fills both folders with files of fixed size and time,
// pairFolders runs a new operator over them, and flatten turns the resulting tree into a list that
// is compared entry by entry, so the order of the pairs matters too. The result stays in the
// fixture's context_ until the next comparison resets it.
constexpr std::time_t kBase = 1338544800;  // 2012-06-01 10:00:00 UTC

// Sets the times after writing, because the write itself would move the modification time to now.
// A failed assertion leaves only this helper, so the calling test goes on.
void writeFile(const std::string& path, std::size_t size, std::time_t seconds, long nanoseconds = 0) {
    testenv::writeText(path, std::string(size, 'x'));
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct Expected {
    std::u16string source;  // empty for a target-only pair
    std::u16string target;
    std::int32_t action;
};

// Puts a pair ahead of its children, so a folder comes directly before its contents: sub, then
// sub/b.txt, then sub/c.txt.
void flatten(const SyncPairList& pairs, std::vector<Expected>& out) {
    for (const _DUVA_SYNC_PAIR& p : pairs) {
        out.push_back({p.source.fullPath, p.target.fullPath, p.action});
        flatten(p.children, out);
    }
}

} // namespace

class DorvikWalk : public OperatorTest {
protected:
    void SetUp() override {
        testenv::makeDirs(dir1_ / "sub");
        testenv::makeDirs(dir2_ / "sub");
        writeFile(dir1_ / ".h", 2, kBase);
        // Differs from the next file only in case, so the test needs a file system that keeps the
        // two apart.
        writeFile(dir1_ / "A.txt", 3, kBase);
        // The real gap to the other copy is 1.6 seconds, but 2 when counted in whole seconds; with
        // equal sizes both walks expect SAME.
        writeFile(dir1_ / "a.txt", 5, kBase, 900000000);      // 10:00:00.9
        writeFile(dir2_ / "a.txt", 5, kBase + 2, 500000000);  // 10:00:02.5: 2 whole seconds later
        writeFile(dir1_ / "sub/b.txt", 7, kBase);
        // Ten seconds older than folder 1's copy and of another size, so folder 1's copy is the
        // source in both directions tested.
        writeFile(dir2_ / "sub/b.txt", 11, kBase - 10);
        writeFile(dir1_ / "sub/c.txt", 13, kBase);
        writeFile(dir2_ / "d.txt", 17, kBase);
    }

    // Starts from an empty context so that pairs and counters of an earlier comparison cannot mix
    // with the new ones. Direction 2 goes from folder 1 to folder 2, and 1 goes both ways.
    HRESULT pairFolders(std::uint32_t direction) {
        op_.reset();
        op_ = std::make_unique<TestOperator>(FileOperatorSeams{nullptr, &labels_});
        context_ = _DUVA_TASK_CONTEXT{};
        context_.task = fileTask(direction, 1, 1, 0);
        context_.task.folder1 = f1_;
        context_.task.folder2 = f2_;
        return op_->compareItemList(context_);
    }

    testenv::ScopedHome home_;
    testenv::TempDir dir1_;
    testenv::TempDir dir2_;
    // Reads dir1_, so it has to be declared after it; the same holds for f2_ and dir2_.
    std::u16string f1_ = platform::fromUtf8(dir1_.path());
    std::u16string f2_ = platform::fromUtf8(dir2_.path());
};

TEST_F(DorvikWalk, OneWay) {
    ASSERT_EQ(pairFolders(2), S_OK);
    std::vector<Expected> got;
    flatten(context_.pairs, got);
    const std::vector<Expected> expected = {
        {f1_ + u"/.h", f2_ + u"/.h", SYNC_ACTION_FILTERED},  // hidden
        {f1_ + u"/A.txt", f2_ + u"/A.txt", SYNC_ACTION_CREATE},
        {f1_ + u"/a.txt", f2_ + u"/a.txt", SYNC_ACTION_SAME},
        {u"", f2_ + u"/d.txt", SYNC_ACTION_DELETE},
        {f1_ + u"/sub", f2_ + u"/sub", SYNC_ACTION_FOLDER_BOTH},
        {f1_ + u"/sub/b.txt", f2_ + u"/sub/b.txt", SYNC_ACTION_OVERWRITE},
        {f1_ + u"/sub/c.txt", f2_ + u"/sub/c.txt", SYNC_ACTION_CREATE},
    };
    // Ends the test on a length mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(utf8(got[i].source), utf8(expected[i].source));
        EXPECT_EQ(utf8(got[i].target), utf8(expected[i].target));
        EXPECT_EQ(got[i].action, expected[i].action);
    }
    // Creates are A.txt and sub/c.txt, the delete is d.txt, the overwrite is sub/b.txt, and
    // nothing happens to .h, a.txt and the folder sub. To copy are 3 + 7 + 13 = 23 bytes; folder 2
    // loses 17 from d.txt and 11 from the old b.txt, 28 in all.
    EXPECT_EQ(describe(context_.counters),
              describe(Planned{.creates = 2, .deletes = 1, .overwrites = 1, .nothing = 3, .toCopy = 3 + 7 + 13,
                               .toReplace2 = 17 + 11}
                           .counters()));
}

TEST_F(DorvikWalk, BothWays) {
    ASSERT_EQ(pairFolders(1), S_OK);
    std::vector<Expected> got;
    flatten(context_.pairs, got);
    const std::vector<Expected> expected = {
        {f1_ + u"/.h", f2_ + u"/.h", SYNC_ACTION_FILTERED},
        {f1_ + u"/A.txt", f2_ + u"/A.txt", SYNC_ACTION_CREATE},
        {f1_ + u"/a.txt", f2_ + u"/a.txt", SYNC_ACTION_SAME},
        {f2_ + u"/d.txt", f1_ + u"/d.txt", SYNC_ACTION_CREATE},
        {f1_ + u"/sub", f2_ + u"/sub", SYNC_ACTION_FOLDER_BOTH},
        {f1_ + u"/sub/b.txt", f2_ + u"/sub/b.txt", SYNC_ACTION_OVERWRITE},
        {f1_ + u"/sub/c.txt", f2_ + u"/sub/c.txt", SYNC_ACTION_CREATE},
    };
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(utf8(got[i].source), utf8(expected[i].source));
        EXPECT_EQ(utf8(got[i].target), utf8(expected[i].target));
        EXPECT_EQ(got[i].action, expected[i].action);
    }
    // Here d.txt is copied to folder 1 instead of deleted, so its 17 bytes move from the replaced
    // total to the copied one: 40 to copy, and only the 11 of the old b.txt replaced.
    EXPECT_EQ(describe(context_.counters),
              describe(Planned{.creates = 3, .overwrites = 1, .nothing = 3, .toCopy = 3 + 17 + 7 + 13, .toReplace2 = 11}
                           .counters()));
}

TEST_F(DorvikWalk, MissingFolderFailsTheListing) {
    testenv::removeTree(dir2_.path());
    EXPECT_TRUE(FAILED(pairFolders(2)));
    // Folder 1 could still be listed, yet its files must not appear as pairs when the other side
    // fails.
    EXPECT_TRUE(context_.pairs.empty());
    testenv::makeDirs(dir2_.path());  // for the fixture's own clean-up
}

// Over real folders, a filter on the system bit sees the bit a file keeps stored; without it
// the file is paired as any other.
TEST_F(DorvikWalk, AFilterOnTheSystemBitLeavesOutASystemFile) {
    writeFile(dir1_ / "sys.txt", 3, kBase);
    CFileAccess files;
    ASSERT_EQ(files.setAttributes(f1_ + u"/sys.txt", FILE_ATTRIBUTE_SYSTEM), S_OK);
    // Both masks carry the hidden bit, so only the system bit can change the outcome.
    for (std::uint32_t mask : {std::uint32_t{TASK_ATTRIB_HIDDEN}, std::uint32_t{TASK_ATTRIB_HIDDEN | TASK_ATTRIB_SYSTEM}}) {
        SCOPED_TRACE(mask);
        op_.reset();
        op_ = std::make_unique<TestOperator>(FileOperatorSeams{nullptr, &labels_});
        context_ = _DUVA_TASK_CONTEXT{};
        context_.task = fileTask(2, 1, 1, 0);
        context_.task.folder1 = f1_;
        context_.task.folder2 = f2_;
        // The mask must be in the task before the comparison starts; pairFolders resets the
        // context and compares at once, so it cannot be used here.
        context_.task.options.attributeMask = mask;
        ASSERT_EQ(op_->compareItemList(context_), S_OK);
        std::vector<Expected> got;
        flatten(context_.pairs, got);
        // Searched by source path, as the files from SetUp are in the list as well.
        const auto sys = std::find_if(got.begin(), got.end(), [&](const Expected& e) { return e.source == f1_ + u"/sys.txt"; });
        ASSERT_NE(sys, got.end());
        EXPECT_EQ(sys->action, (mask & TASK_ATTRIB_SYSTEM) ? SYNC_ACTION_FILTERED : SYNC_ACTION_CREATE);
    }
}
