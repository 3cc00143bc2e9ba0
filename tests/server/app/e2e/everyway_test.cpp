// A remote file task in every direction against the real server, with and without restore
// points: each side holds files and nested folders the other lacks, files both hold in two
// versions, and (for a one-way task) what the target holds beyond the source is deleted, on
// the server or here. Afterwards both folders are compared item by item with what the
// direction makes of them; a task that keeps restore points then has its point extracted here
// and restored, which brings both folders back as they were.
#include "server/app/e2e/EndToEnd.h"

#include <set>

#include "engine/restore/RestorePoint.h"
#include "platform/fs/Attributes.h"

using namespace e2e;
using namespace synctest;

namespace {

struct Case {
    const char* name;
    std::uint32_t direction;
    bool restorePoints;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"BothWays", SYNC_DIRECTION_BOTH, false},
    {"OneToTwo", SYNC_DIRECTION_1_TO_2, false},
    {"TwoToOne", SYNC_DIRECTION_2_TO_1, false},
    {"BothWaysWithRestorePoints", SYNC_DIRECTION_BOTH, true},
    {"OneToTwoWithRestorePoints", SYNC_DIRECTION_1_TO_2, true},
    {"TwoToOneWithRestorePoints", SYNC_DIRECTION_2_TO_1, true},
};

void writeBinary(const std::string& path, std::size_t size, std::uint8_t seed, std::int64_t mtime) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9) ^ seed);
    testenv::makeDirs(path.substr(0, path.rfind('/')));
    testenv::writeBytes(path, bytes);
    ASSERT_EQ(platform::fs::setLastWriteTime(u16(path), ticksOf(mtime)), S_OK);
}

void readOnly(const std::string& path) {
    ASSERT_EQ(platform::fs::setAttributes(u16(path), platform::fs::kAttrReadOnly), S_OK);
}

// One side's tree: what both hold alike, a file newer here and one older here than on the
// other side, and files, nested folders and an empty folder that only this side holds (one of
// them read-only, one beside a file both hold).
void fillSide(const std::string& root, int side) {
    const std::string n = std::to_string(side);
    writeFile(root + "/same.txt", "the same on both sides", kOld);
    writeFile(root + "/dir/same2.txt", "also the same", kOld + 1);
    writeFile(root + "/n1.txt", side == 1 ? "n1, the newer one" : "n1 old", side == 1 ? kNew : kOld + 2);
    writeFile(root + "/n2.txt", side == 2 ? "n2, the newer one" : "n2 old", side == 2 ? kNew + 1 : kOld + 3);
    writeFile(root + "/only" + n + ".txt", "only on side " + n, kOld + 10 * side);
    writeBinary(root + "/o" + n + "/deep/deeper/x" + n + ".bin", 200 * 1024 + side, static_cast<std::uint8_t>(side),
                kOld + 10 * side + 1);
    writeFile(root + "/o" + n + "/ro" + n + ".txt", "read-only " + n, kOld + 10 * side + 2);
    readOnly(root + "/o" + n + "/ro" + n + ".txt");
    testenv::makeDirs(root + "/o" + n + "/empty" + n);
    writeFile(root + "/dir/in" + n + ".txt", "in a shared folder, side " + n, kOld + 10 * side + 3);
}

std::string baseName(const std::string& rel) { return rel.substr(rel.rfind('/') + 1); }

// The files a run took away (deleted or overwritten) from a side, by name: what its restore
// point saved.
void takenFiles(const Tree& before, const Tree& after, Tree& out) {
    for (const auto& [name, entry] : before) {
        if (entry.folder) continue;
        auto now = after.find(name);
        if (now != after.end() && now->second == entry) continue;
        EXPECT_TRUE(out.emplace(baseName(name), entry).second) << "two saved files named " << baseName(name);
    }
}

// The saved files of a point's pairs: the sources of its creates and overwrites.
void savedItems(const SyncPairList& pairs, std::vector<_DUVA_SYNC_ITEM>& out) {
    for (const _DUVA_SYNC_PAIR& p : pairs) {
        if (p.folder == 0 && (p.action == SYNC_ACTION_CREATE || p.action == SYNC_ACTION_OVERWRITE))
            out.push_back(p.source);
        savedItems(p.children, out);
    }
}

class EveryWay : public EndToEnd, public ::testing::WithParamInterface<Case> {};

} // namespace

TEST_P(EveryWay, TheFoldersEndAsTheDirectionSaysAndARestoreBringsThemBack) {
    const Case c = GetParam();
    const std::string f1 = dir("one"), f2 = share + "/two";
    fillSide(f1, 1);
    fillSide(f2, 2);
    const Tree one = treeOf(f1), two = treeOf(f2);
    startServer();

    _DUVA_TASK_DATA task = remoteTask(1, c.name, f1, f2, c.direction);
    task.keepRestorePoints = c.restorePoints ? 1 : 0;
    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    EXPECT_EQ(lastSummary(taskLog(1)).at("Failed"), "0") << taskLog(1);
    const auto [want1, want2] = afterRun(c.direction, one, two);
    const Tree got1 = treeOf(f1), got2 = treeOf(f2);
    EXPECT_EQ(describe(got1), describe(want1)) << "Folder 1 after the run\n" << taskLog(1);
    EXPECT_EQ(describe(got2), describe(want2)) << "Folder 2 after the run";

    std::list<CRestorePoint> points;
    CRestorePoint::loadRestorePoint(points, 1);
    if (!c.restorePoints) {
        EXPECT_TRUE(points.empty());
        return;
    }
    ASSERT_EQ(points.size(), 1u);

    // Extract: every file the run took from either side, here under its name.
    Tree taken;
    if (c.direction != SYNC_DIRECTION_1_TO_2) takenFiles(one, got1, taken);
    if (c.direction != SYNC_DIRECTION_2_TO_1) takenFiles(two, got2, taken);
    SyncPairList pairs;
    ASSERT_EQ(points.front().getItemPairList(pairs), S_OK);
    std::vector<_DUVA_SYNC_ITEM> items;
    savedItems(pairs, items);
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(items.size(), taken.size());
    const std::string out = dir("extracted");
    testenv::makeDirs(out);
    TestWindow extractWindow{"extract", journal};
    journal.clear();
    ASSERT_EQ(manager().startSave(&extractWindow, task, items, u16(out)), S_OK);
    pumpUntil([&] { return journal.saw("extract", WM_SYNC_SAVE_FINISHED); });
    EXPECT_EQ(journal.of("extract").back().wParam, 1u) << taskLog(1);
    // A point's description keeps no attributes, so a saved copy fetched from the server comes
    // as a plain file; one saved here is copied with its own.
    Tree extracted = treeOf(out);
    for (auto& [name, entry] : extracted)
        if (taken.count(name)) entry.readOnly = taken.at(name).readOnly;
    EXPECT_EQ(describe(extracted), describe(taken)) << "extracted\n" << taskLog(1);

    // Restore: both folders as they were before the run.
    TestWindow restoreWindow{"restore", journal};
    journal.clear();
    ASSERT_EQ(manager().startRestore(&restoreWindow, task, points), S_OK);
    pumpUntil([&] { return journal.saw("restore", WM_SYNC_RESTORE_FINISHED); });
    EXPECT_EQ(journal.of("restore").back().wParam, 1u) << taskLog(1);
    EXPECT_TRUE(journal.saw("restore", WM_SYNC_RESTORE_POINT_DONE));
    EXPECT_EQ(describe(treeOf(f1)), describe(one)) << "Folder 1 after the restore\n" << taskLog(1);
    EXPECT_EQ(describe(treeOf(f2)), describe(two)) << "Folder 2 after the restore";
    std::list<CRestorePoint> left;
    CRestorePoint::loadRestorePoint(left, 1);
    EXPECT_TRUE(left.empty());
}

INSTANTIATE_TEST_SUITE_P(RemoteFileTask, EveryWay, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
