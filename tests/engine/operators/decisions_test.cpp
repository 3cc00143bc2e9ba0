// Every row of the decision tables: one name, listed on one or both sides, turned into one pair.
#include "OperatorFixture.h"

using namespace optest;

namespace {

// Sides are named by role, not by folder: the source is /f1 for direction 2 and /f2 for direction
// 3.
enum Side { SourceOnly, TargetOnly, Both };
// Special: a FIFO, socket or device node, as the listings mark it.
enum Kind { File, Folder, Special };

// Every item is called x, so an item on each side makes one pair. Hidden is the attribute that the
// filter of fileTask leaves out.
_DUVA_SYNC_ITEM makeItem(const std::u16string& root, Kind kind, bool hidden, std::uint64_t size, KVFILETIME time) {
    const std::uint32_t attr = hidden ? FILE_ATTRIBUTE_HIDDEN : 0;
    // A folder drops the given size and time; folderItem sets size 0 and the default time, so the
    // time columns of a row have no effect on folders.
    if (kind == Folder) return folderItem(root, u"x", {}, attr);
    return fileItem(root, u"x", size, time, attr | (kind == Special ? FILE_ATTRIBUTE_DEVICE : 0));
}

} // namespace

// Runs each row as a one-way task and checks the pair, its paths and the counters. As the rows
// show, action 0 is a filtered item, 1 the same file, 2 a newer target kept, 3 a target-only item
// kept, 4 a clash of file and folder, 5 create, 6 delete, 7 delete after asking, 8 overwrite, 9 a
// folder on both sides and 10 overwrite after asking.
TEST_F(OperatorTest, OneWayDecisionTable) {
    // Columns for a side that is not listed are ignored, so a SourceOnly row may hold any target
    // kind. Counters not named in planned stay zero.
    struct Row {
        const char* what;
        std::uint32_t direction, useDefaults, deleteRedundant, overwriteNewer;
        Side side;
        Kind sourceKind, targetKind;
        bool sourceHidden, targetHidden;
        int sourceNewerBy;  // seconds
        std::int32_t action, folder;
        Planned planned;
    };
    // The source has 100 bytes and the target 7, so the byte counters tell which side was charged.
    // With useDefaults 0 the next two settings have no effect: "ask: delete file" has both set and
    // still asks. A question counts as a planned operation too. The filter stops files but not
    // folders, and on both sides it looks at the source, so a hidden target is still overwritten.
    // Replacing or copying a special item adds no bytes.
    const Row rows[] = {
        {"create file", 2, 0, 0, 0, SourceOnly, File, File, false, false, 0, 5, 0, {.creates = 1, .toCopy = 100}},
        {"create filtered file", 2, 1, 1, 1, SourceOnly, File, File, true, false, 0, 0, 0, {.nothing = 1}},
        {"create filtered folder", 2, 0, 0, 0, SourceOnly, Folder, File, true, false, 0, 5, 1, {.folderCreates = 1}},
        {"ask: delete file", 2, 0, 1, 1, TargetOnly, File, File, false, false, 0, 7, 0,
         {.deletes = 1, .deleteQuestions = 1, .toReplace2 = 7}},
        {"ask: filtered file", 2, 0, 0, 0, TargetOnly, File, File, false, true, 0, 0, 0, {.nothing = 1}},
        {"ask: delete folder", 2, 0, 0, 0, TargetOnly, Folder, Folder, false, false, 0, 7, 1,
         {.folderDeletes = 1, .deleteQuestions = 1}},
        {"ask: filtered folder", 2, 0, 0, 0, TargetOnly, Folder, Folder, false, true, 0, 7, 1,
         {.folderDeletes = 1, .deleteQuestions = 1}},
        {"keep target-only file", 2, 1, 0, 1, TargetOnly, File, File, false, false, 0, 3, 0, {.nothing = 1}},
        {"keep target-only filtered file", 2, 1, 0, 0, TargetOnly, File, File, false, true, 0, 3, 0, {.nothing = 1}},
        {"keep target-only folder", 2, 1, 0, 0, TargetOnly, Folder, Folder, false, false, 0, 3, 0, {.nothing = 1}},
        {"delete file", 2, 1, 1, 0, TargetOnly, File, File, false, false, 0, 6, 0, {.deletes = 1, .toReplace2 = 7}},
        {"delete: filtered file", 2, 1, 1, 0, TargetOnly, File, File, false, true, 0, 0, 0, {.nothing = 1}},
        {"delete folder", 2, 1, 1, 0, TargetOnly, Folder, Folder, false, false, 0, 6, 1, {.folderDeletes = 1}},
        {"delete filtered folder", 2, 1, 1, 0, TargetOnly, Folder, Folder, false, true, 0, 6, 1, {.folderDeletes = 1}},
        {"file over folder", 2, 1, 1, 1, Both, File, Folder, false, false, 0, 4, 0, {.clashes = 1}},
        {"folder over file", 2, 0, 0, 0, Both, Folder, File, false, false, 0, 4, 0, {.clashes = 1}},
        {"special over folder", 2, 0, 0, 0, Both, Special, Folder, false, false, 0, 4, 0, {.clashes = 1}},
        // The kinds come before the times: a special file is neither the same nor a newer target.
        {"file over special, same time", 2, 1, 1, 1, Both, File, Special, false, false, 1, 8, 0, {.overwrites = 1}},
        {"special over file, same time", 2, 1, 1, 1, Both, Special, File, false, false, 0, 8, 0, {.overwrites = 1}},
        {"special over special, same time", 2, 1, 1, 1, Both, Special, Special, false, false, 0, 8, 0,
         {.overwrites = 1}},
        {"keep newer special target", 2, 1, 1, 0, Both, File, Special, false, false, -100, 8, 0, {.overwrites = 1}},
        {"ask: newer special target", 2, 0, 0, 0, Both, File, Special, false, false, -100, 8, 0, {.overwrites = 1}},
        {"file over special, filtered", 2, 1, 1, 1, Both, File, Special, true, false, 0, 0, 0, {.nothing = 1}},
        {"2 to 1: file over special", 3, 1, 1, 1, Both, File, Special, false, false, 0, 8, 0, {.overwrites = 1}},
        {"folder on both sides", 2, 0, 0, 0, Both, Folder, Folder, true, true, 0, 9, 1, {.nothing = 1}},
        {"filtered source, newer", 2, 1, 1, 1, Both, File, File, true, false, 100, 0, 0, {.nothing = 1}},
        {"filtered source, newer target", 2, 0, 0, 0, Both, File, File, true, false, -100, 0, 0, {.nothing = 1}},
        {"only the source is filtered", 2, 1, 1, 1, Both, File, File, false, true, 100, 8, 0,
         {.overwrites = 1, .toCopy = 100, .toReplace2 = 7}},
        {"2 s newer is the same", 2, 1, 1, 1, Both, File, File, false, false, 2, 1, 0, {.nothing = 1}},
        {"2 s older is the same", 2, 0, 0, 0, Both, File, File, false, false, -2, 1, 0, {.nothing = 1}},
        {"3 s newer overwrites", 2, 1, 0, 0, Both, File, File, false, false, 3, 8, 0,
         {.overwrites = 1, .toCopy = 100, .toReplace2 = 7}},
        {"ask: newer source overwrites", 2, 0, 0, 0, Both, File, File, false, false, 50, 8, 0,
         {.overwrites = 1, .toCopy = 100, .toReplace2 = 7}},
        {"ask: newer target", 2, 0, 1, 1, Both, File, File, false, false, -3, 10, 0,
         {.overwrites = 1, .overwriteQuestions = 1, .toCopy = 100, .toReplace2 = 7}},
        {"keep newer target", 2, 1, 1, 0, Both, File, File, false, false, -3, 2, 0, {.nothing = 1}},
        {"overwrite newer target", 2, 1, 0, 1, Both, File, File, false, false, -3, 8, 0,
         {.overwrites = 1, .toCopy = 100, .toReplace2 = 7}},
        // Folder 2 is the source: deletes and overwrites charge Folder 1.
        {"2 to 1: create", 3, 0, 0, 0, SourceOnly, File, File, false, false, 0, 5, 0, {.creates = 1, .toCopy = 100}},
        {"2 to 1: ask delete", 3, 0, 0, 0, TargetOnly, File, File, false, false, 0, 7, 0,
         {.deletes = 1, .deleteQuestions = 1, .toReplace1 = 7}},
        {"2 to 1: delete", 3, 1, 1, 0, TargetOnly, File, File, false, false, 0, 6, 0, {.deletes = 1, .toReplace1 = 7}},
        {"2 to 1: overwrite", 3, 1, 0, 0, Both, File, File, false, false, 3, 8, 0,
         {.overwrites = 1, .toCopy = 100, .toReplace1 = 7}},
        {"2 to 1: ask overwrite", 3, 0, 0, 0, Both, File, File, false, false, -3, 10, 0,
         {.overwrites = 1, .overwriteQuestions = 1, .toCopy = 100, .toReplace1 = 7}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::u16string sourceRoot = r.direction == 2 ? u"/f1" : u"/f2";
        const std::u16string targetRoot = r.direction == 2 ? u"/f2" : u"/f1";
        SyncItemList source, target;
        // The target is fixed at second 0, so a negative sourceNewerBy makes the target newer: -3
        // puts the source three seconds before it.
        if (r.side != TargetOnly) source.push_back(makeItem(sourceRoot, r.sourceKind, r.sourceHidden, 100, at(r.sourceNewerBy)));
        if (r.side != SourceOnly) target.push_back(makeItem(targetRoot, r.targetKind, r.targetHidden, 7, at(0)));
        _DUVA_TASK_DATA task = fileTask(r.direction, r.useDefaults, r.deleteRedundant, r.overwriteNewer);
        // run takes the list of Folder 1 first, whatever the direction, so the lists change places
        // when Folder 2 is the source.
        HRESULT hr = r.direction == 2 ? run(task, source, target) : run(task, target, source);
        ASSERT_EQ(hr, S_OK);
        // Stops the test here if there is no pair, since front() on an empty list is undefined.
        ASSERT_EQ(context_.pairs.size(), 1u);
        const _DUVA_SYNC_PAIR& p = context_.pairs.front();
        EXPECT_EQ(p.action, r.action);
        EXPECT_EQ(p.folder, r.folder);
        // Pairing only plans. Even a clash has no result yet, although it counts in the planned
        // total.
        EXPECT_EQ(p.result, SYNC_RESULT_NONE);
        // Compared as text, so that a mismatch prints all counters at once. The expected total is
        // summed up in counters(), where items with nothing to do and questions are left out: a
        // delete with a question gives a total of 1.
        EXPECT_EQ(describe(context_.counters), describe(r.planned.counters()));
        // The flag follows the source if there is one, else the target. It is set even where the
        // action goes ahead, as for a hidden folder that is created.
        EXPECT_EQ(p.filtered, (r.side == TargetOnly ? r.targetHidden : r.sourceHidden) ? 1 : 0);
        if (r.side == SourceOnly) {
            EXPECT_EQ(p.source.fullPath, sourceRoot + u"/x");
            // The target does not exist yet. Its path is the place where the item will be made,
            // and kind, time and attributes are taken from the source.
            EXPECT_EQ(p.target.fullPath, targetRoot + u"/x");
            EXPECT_EQ(p.target.kind, p.source.kind);
            EXPECT_EQ(p.target.time, p.source.time);
            EXPECT_EQ(p.target.attributes, p.source.attributes);
        } else if (r.side == TargetOnly) {
            EXPECT_EQ(p.target.fullPath, targetRoot + u"/x");
            // With no source item the pair keeps an empty source path, and the target alone says
            // what is to be deleted or kept.
            EXPECT_TRUE(p.source.fullPath.empty());
        } else {
            EXPECT_EQ(p.source.fullPath, sourceRoot + u"/x");
            EXPECT_EQ(p.target.fullPath, targetRoot + u"/x");
        }
    }
}

// In a two-way task either folder can be the source, so each row names the expected source and
// target paths. The settings for deletes and overwrites must make no difference, which is why
// every row runs with all their combinations.
TEST_F(OperatorTest, BothWaysDecisionTableWhateverTheDefaults) {
    // Named by folder, because here the source is a result of the decision and not an input.
    enum BiSide { OnlyIn1, OnlyIn2, InBoth };
    struct Row {
        const char* what;
        BiSide side;
        Kind kind1, kind2;
        bool hidden1, hidden2;
        int newerBy;  // item 1 minus item 2, seconds
        std::int32_t action, folder;
        const char16_t* source;
        const char16_t* target;
        Planned planned;
    };
    // The item in Folder 1 has 100 bytes and the one in Folder 2 has 7. The newer file is the
    // source: if Folder 2 is newer, 7 bytes are copied and 100 replaced in Folder 1. Where neither
    // wins, as with equal files, folders or a clash, Folder 1 is named as the source. Equal times
    // are tested before the filter, so a hidden file can still give action 1. Otherwise a hidden
    // older file is enough to stop the overwrite, unlike in the one-way table.
    const Row rows[] = {
        {"Folder 1 only", OnlyIn1, File, File, false, false, 0, 5, 0, u"/f1/x", u"/f2/x", {.creates = 1, .toCopy = 100}},
        {"Folder 2 only", OnlyIn2, File, File, false, false, 0, 5, 0, u"/f2/x", u"/f1/x", {.creates = 1, .toCopy = 7}},
        {"Folder 1 only, filtered", OnlyIn1, File, File, true, false, 0, 0, 0, u"/f1/x", u"/f2/x", {.nothing = 1}},
        {"Folder 2 only, filtered", OnlyIn2, File, File, false, true, 0, 0, 0, u"/f2/x", u"/f1/x", {.nothing = 1}},
        {"Folder 2 only, filtered folder", OnlyIn2, File, Folder, false, true, 0, 5, 1, u"/f2/x", u"/f1/x",
         {.folderCreates = 1}},
        {"file and folder", InBoth, File, Folder, false, false, 0, 4, 0, u"/f1/x", u"/f2/x", {.clashes = 1}},
        // The kinds come before the times; the special one is the target, whichever is newer.
        {"file and special, same", InBoth, File, Special, false, false, 2, 8, 0, u"/f1/x", u"/f2/x",
         {.overwrites = 1}},
        {"special and file, same", InBoth, Special, File, false, false, 0, 8, 0, u"/f2/x", u"/f1/x",
         {.overwrites = 1}},
        {"special newer than file", InBoth, Special, File, false, false, 100, 8, 0, u"/f2/x", u"/f1/x",
         {.overwrites = 1}},
        {"file newer than special", InBoth, Special, File, false, false, -100, 8, 0, u"/f2/x", u"/f1/x",
         {.overwrites = 1}},
        {"special and file, filtered", InBoth, Special, File, true, false, 0, 0, 0, u"/f2/x", u"/f1/x",
         {.nothing = 1}},
        {"folders", InBoth, Folder, Folder, false, false, 0, 9, 1, u"/f1/x", u"/f2/x", {.nothing = 1}},
        {"same within 2 s", InBoth, File, File, false, false, 2, 1, 0, u"/f1/x", u"/f2/x", {.nothing = 1}},
        {"same, although filtered", InBoth, File, File, true, false, -2, 1, 0, u"/f1/x", u"/f2/x", {.nothing = 1}},
        {"Folder 1 newer", InBoth, File, File, false, false, 3, 8, 0, u"/f1/x", u"/f2/x",
         {.overwrites = 1, .toCopy = 100, .toReplace2 = 7}},
        {"Folder 2 newer", InBoth, File, File, false, false, -3, 8, 0, u"/f2/x", u"/f1/x",
         {.overwrites = 1, .toCopy = 7, .toReplace1 = 100}},
        {"Folder 1 newer, older one filtered", InBoth, File, File, false, true, 30, 0, 0, u"/f1/x", u"/f2/x",
         {.nothing = 1}},
        {"Folder 2 newer, older one filtered", InBoth, File, File, true, false, -30, 0, 0, u"/f2/x", u"/f1/x",
         {.nothing = 1}},
    };
    for (const Row& r : rows) {
        // The three bits are useDefaults, deleteRedundant and overwriteNewer, lowest first. For
        // example 5, binary 101, sets the first and the last.
        for (int defaults = 0; defaults < 8; ++defaults) {
            SCOPED_TRACE(std::string(r.what) + ", defaults " + std::to_string(defaults));
            SyncItemList l1, l2;
            // Item 2 stays at second 0, so newerBy 3 makes Folder 1 newer and -3 makes Folder 2
            // newer.
            if (r.side != OnlyIn2) l1.push_back(makeItem(u"/f1", r.kind1, r.hidden1, 100, at(r.newerBy)));
            if (r.side != OnlyIn1) l2.push_back(makeItem(u"/f2", r.kind2, r.hidden2, 7, at(0)));
            // run builds a new operator and a new context each time, so counters and pairs of the
            // previous combination do not add up.
            ASSERT_EQ(run(fileTask(1, defaults & 1, (defaults >> 1) & 1, (defaults >> 2) & 1), l1, l2), S_OK);
            ASSERT_EQ(context_.pairs.size(), 1u);
            const _DUVA_SYNC_PAIR& p = context_.pairs.front();
            EXPECT_EQ(p.action, r.action);
            EXPECT_EQ(p.folder, r.folder);
            EXPECT_EQ(p.source.fullPath, r.source);
            EXPECT_EQ(p.target.fullPath, r.target);
            EXPECT_EQ(describe(context_.counters), describe(r.planned.counters()));
        }
    }
}

// Times become whole local seconds before the 2-second tolerance: fractions never count.
TEST_F(OperatorTest, TimeTestUsesWholeSeconds) {
    // Ticks are units of 100 ns, 10000000 to the second, so 9000000 stands for 0.9 s.
    struct Row {
        std::int64_t sourceSeconds;
        std::uint64_t sourceTicks;
        std::int64_t targetSeconds;
        std::uint64_t targetTicks;
        std::int32_t action;
    };
    // Fractions are cut off, not rounded. In the first row 10.9 becomes 10, which is 3 s from 13
    // and gives an overwrite; rounding to 11 would make the files the same. In the third row 12.9
    // becomes 12, 2 s from 10, so the files are the same although they are really 2.9 s apart.
    const Row rows[] = {
        {13, 0, 10, 9000000, 8},  // 13.0 against 10.9: 3 s apart
        {10, 9000000, 13, 0, 2},  // and the other way round: the target is newer
        {12, 9000000, 10, 0, 1},  // 12.9 against 10.0: 2 s apart
        {10, 0, 12, 9999999, 1},
        {13, 0, 11, 0, 1},
        {14, 0, 11, 0, 8},
        {10, 9999999, 10, 0, 1},  // one whole second
        {20, 0, 19, 9999999, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.sourceSeconds << "+" << r.sourceTicks << " vs " << r.targetSeconds << "+"
                                        << r.targetTicks);
        // Defaults are on and overwriteNewer is off, so a newer target gives action 2 instead of
        // an overwrite or a question. The three outcomes 8, 1 and 2 therefore tell newer, same and
        // older apart.
        ASSERT_EQ(run(fileTask(2, 1, 1, 0), {fileItem(u"/f1", u"x", 1, at(r.sourceSeconds, r.sourceTicks))},
                      {fileItem(u"/f2", u"x", 1, at(r.targetSeconds, r.targetTicks))}),
                  S_OK);
        ASSERT_EQ(context_.pairs.size(), 1u);
        EXPECT_EQ(context_.pairs.front().action, r.action);
    }
}
