// File tasks against the real server: both ways with times and read-only bits, a second run
// that has nothing to do, and a preview whose unticked pair is left alone.
#include "server/app/e2e/EndToEnd.h"

#include "platform/fs/Attributes.h"

using namespace e2e;
using namespace synctest;

namespace {

// Runs file tasks through the client's sync manager against a started server and compares the
// folders on both sides afterwards. Each case fills a local Folder 1 and a Folder 2 below the
// share, starts the server only then, runs the task and checks the result three ways: tree
// snapshots, file texts and the count of completed items. Snapshots taken between steps are the
// reference for later ones, so their place in the order matters. The preview case drives the
// manager directly and waits for its window messages instead of using the one-call sync.
class FileTask : public EndToEnd {};

// The multiplied part repeats every 256 bytes, and the shifted part changes it every 512: byte 0
// is 0 while byte 512 is 0 ^ 1 = 1. Blocks swapped within 128 KiB therefore show up in a digest.
// The path needs a slash, as everything before the last one is made as folders. The time is set
// last because writing would move it.
void writeBinary(const std::string& path, std::size_t size, std::int64_t mtime) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9));
    testenv::makeDirs(path.substr(0, path.rfind('/')));
    testenv::writeBytes(path, bytes);
    ASSERT_EQ(platform::fs::setLastWriteTime(u16(path), ticksOf(mtime)), S_OK);
}

// Searches depth first, a pair before its children, and returns the first match or null. Either
// side's name will do. The pointer leads into the caller's list and holds only as long as that
// list is unchanged.
const _DUVA_SYNC_PAIR* findPair(const SyncPairList& pairs, const std::string& name) {
    for (const _DUVA_SYNC_PAIR& p : pairs) {
        if (p.source.name == u16(name) || p.target.name == u16(name)) return &p;
        if (const _DUVA_SYNC_PAIR* c = findPair(p.children, name)) return c;
    }
    return nullptr;
}

} // namespace

TEST_F(FileTask, BothWaysMakesTheTreesEqualAndASecondRunDoesNothing) {
    const std::string f1 = dir("one"), f2 = share + "/two";
    writeFile(f1 + "/a.txt", "old a", kOld);
    writeBinary(f1 + "/sub/b.bin", 1 << 20, kOld + 10);
    writeFile(f1 + "/sub/deep/c.txt", "c", kOld + 20);
    writeFile(f1 + "/ro.txt", "read only", kOld + 30);
    // Set after the content and time are written, since a read-only file can refuse a later write.
    ASSERT_EQ(platform::fs::setAttributes(u16(f1 + "/ro.txt"), platform::fs::kAttrReadOnly), S_OK);
    writeFile(f2 + "/d.txt", "d", kOld + 40);
    writeFile(f2 + "/a.txt", "newer a", kNew);
    startServer();

    const _DUVA_TASK_DATA task = remoteTask(1, "both", f1, f2, SYNC_DIRECTION_BOTH);
    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    // Taken between the two runs: they prove the first run's result here and are the reference for
    // the second run below.
    const Tree one = treeOf(f1), two = treeOf(f2);
    EXPECT_EQ(describe(one), describe(two));
    ASSERT_EQ(one.count("a.txt"), 1u);
    EXPECT_EQ(one.at("a.txt").digest, fileDigest(f2 + "/a.txt"));
    EXPECT_EQ(testenv::readText(f1 + "/a.txt"), "newer a");
    EXPECT_EQ(testenv::readText(f1 + "/d.txt"), "d");
    ASSERT_EQ(two.count("ro.txt"), 1u);
    EXPECT_TRUE(two.at("ro.txt").readOnly);
    EXPECT_EQ(two.at("sub/b.bin").size, 1u << 20);
    EXPECT_EQ(lastCompleted(), 5u);   // 3 created on the server, 1 created and 1 overwritten here

    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    EXPECT_EQ(lastCompleted(), 0u);
    const auto totals = lastSummary(taskLog(1));
    EXPECT_EQ(totals.at("Created Files"), "0");
    EXPECT_EQ(totals.at("Deleted Files"), "0");
    EXPECT_EQ(totals.at("Overwritten Files"), "0");
    EXPECT_EQ(totals.at("Processed"), "0/0");
    // The counters speak of files carried out; comparing the trees again also catches a change
    // that no counter reports.
    EXPECT_EQ(describe(treeOf(f1)), describe(one));
    EXPECT_EQ(describe(treeOf(f2)), describe(two));
}

TEST_F(FileTask, APreviewedSyncLeavesTheUntickedPairAlone) {
    const std::string f1 = dir("one"), f2 = share + "/two";
    // Each file holds its own name as text, which lets the loop at the end check content without a
    // second table.
    for (const char* name : {"p1.txt", "p2.txt", "p3.txt", "p4.txt"}) writeFile(f1 + "/" + name, name, kOld);
    writeFile(f1 + "/kept.txt", "new kept", kNew);
    writeFile(f2 + "/kept.txt", "old kept", kOld);
    startServer();
    const Tree before = treeOf(f2);

    TestWindow preview{"preview", journal};
    _DUVA_TASK_DATA task = remoteTask(1, "preview", f1, f2, SYNC_DIRECTION_1_TO_2);
    ASSERT_EQ(manager().startPreview(&preview, {task}), S_OK);
    pumpUntil([&] { return journal.saw("preview", WM_SYNC_PREVIEW_FINISHED); });
    ASSERT_EQ(manager().taskContexts().size(), 1u);
    // A reference into the manager's own list, and the pair found below points into it too, so
    // both are used before the previewed sync starts.
    const _DUVA_TASK_CONTEXT& context = manager().taskContexts().front();
    EXPECT_EQ(context.counters.plannedTotal, 5u) << taskLog(1);
    EXPECT_EQ(context.counters.plannedCreates, 4u);
    EXPECT_EQ(context.counters.plannedOverwrites, 1u);
    const _DUVA_SYNC_PAIR* kept = findPair(context.pairs, "kept.txt");
    ASSERT_NE(kept, nullptr);
    // The call hands back the pair's action, which confirms that the unticked pair is the planned
    // overwrite and not one of the creates.
    ASSERT_EQ(manager().setPairSelected(kept->pairId, 0), SYNC_ACTION_OVERWRITE);

    ASSERT_EQ(manager().startPreviewedSync(), S_OK);
    pumpUntil([&] { return journal.saw("preview", WM_SYNC_PREVIEWED_SYNC_FINISHED); });
    EXPECT_EQ(journal.of("preview").back().wParam, 1u) << taskLog(1);
    // Five pairs were planned and one was unticked: 5 - 1 = 4.
    EXPECT_EQ(lastCompleted(), 4u);
    const Tree after = treeOf(f2);
    for (const char* name : {"p1.txt", "p2.txt", "p3.txt", "p4.txt"}) {
        ASSERT_EQ(after.count(name), 1u) << name;
        EXPECT_EQ(testenv::readText(f2 + "/" + name), name);
    }
    ASSERT_EQ(after.count("kept.txt"), 1u);
    // Compares the whole entry with the snapshot from before the preview, so neither the preview
    // nor the sync may have touched it.
    EXPECT_EQ(after.at("kept.txt"), before.at("kept.txt"));
    EXPECT_EQ(testenv::readText(f2 + "/kept.txt"), "old kept");
}

TEST_F(FileTask, AnUploadOverAServerFileTakesTheSourcesTimeAndTheNextRunDoesNothing) {
    const std::string f1 = dir("one"), f2 = share + "/two";
    writeFile(f1 + "/x.txt", "new x", kNew);
    ASSERT_EQ(platform::fs::setAttributes(u16(f1 + "/x.txt"), platform::fs::kAttrReadOnly), S_OK);
    writeFile(f2 + "/x.txt", "old x", kOld);
    startServer();
    const _DUVA_TASK_DATA task = remoteTask(1, "up", f1, f2, SYNC_DIRECTION_1_TO_2);
    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    EXPECT_EQ(lastCompleted(), 1u);
    // Folder 1 is the reference here: the older, writable server file must now match the newer,
    // read-only source.
    EXPECT_EQ(describe(treeOf(f2)), describe(treeOf(f1)));
    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    // Nothing completed means the uploaded file now counts as equal to its source.
    EXPECT_EQ(lastCompleted(), 0u);
}
