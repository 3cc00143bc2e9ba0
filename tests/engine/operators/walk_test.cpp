// The pairing walks over item trees: recursion, order, ids, stop, and lists not to be trusted.
#include <future>
#include <thread>

#include "OperatorFixture.h"

using namespace optest;

namespace {

// Searches depth first and tests a pair before its children, matching either side's path. A
// planned create can thus also be found by the target path it will get. The result points into the
// given list and is null when nothing matches, so callers check it or know the pair exists.
const _DUVA_SYNC_PAIR* findPair(const SyncPairList& pairs, const std::u16string& fullPath) {
    for (const _DUVA_SYNC_PAIR& p : pairs) {
        if (p.source.fullPath == fullPath || p.target.fullPath == fullPath) return &p;
        if (const _DUVA_SYNC_PAIR* c = findPair(p.children, fullPath)) return c;
    }
    return nullptr;
}

// A pair with no source, such as a target-only delete, is named by its target path. Children are
// left out; callers pass a folder's child list to see that level.
std::vector<std::u16string> topNames(const SyncPairList& pairs) {
    std::vector<std::u16string> names;
    for (const _DUVA_SYNC_PAIR& p : pairs) names.push_back(p.source.fullPath.empty() ? p.target.fullPath : p.source.fullPath);
    return names;
}

// Ids in the order the walk numbered them, with the pair each belongs to.
void collectIds(const SyncPairList& pairs, std::map<std::uint32_t, std::u16string>& ids) {
    // The map sorts by id, so the order of this recursion doesn't affect what the caller reads. A
    // second pair with the same id makes emplace return false and fails the test.
    for (const _DUVA_SYNC_PAIR& p : pairs) {
        collectIds(p.children, ids);
        EXPECT_TRUE(ids.emplace(p.pairId, p.source.fullPath).second) << "duplicate id " << p.pairId;
    }
}

} // namespace

TEST_F(OperatorTest, FilteredSourceOnlyFolderIsCreatedAndItsChildrenFilteredOneByOne) {
    const std::uint32_t hidden = FILE_ATTRIBUTE_HIDDEN;
    auto tree = [&](const std::u16string& root) {
        return SyncItemList{folderItem(root, u"d",
                                       {fileItem(root, u"d/a.txt", 5, at(0), hidden), fileItem(root, u"d/b.txt", 9),
                                        folderItem(root, u"d/e", {fileItem(root, u"d/e/c.txt", 11)})},
                                       hidden)};
    };
    for (std::uint32_t direction : {1u, 2u}) {
        SCOPED_TRACE(direction);
        // Both ways, the tree lies in Folder 2 only and goes to Folder 1.
        const bool bothWays = direction == 1;
        ASSERT_EQ(bothWays ? run(fileTask(1), {}, tree(u"/f2")) : run(fileTask(2), tree(u"/f1"), {}), S_OK);
        const std::u16string from = bothWays ? u"/f2" : u"/f1";
        const std::u16string to = bothWays ? u"/f1" : u"/f2";
        ASSERT_EQ(context_.pairs.size(), 1u);
        const _DUVA_SYNC_PAIR& d = context_.pairs.front();
        // The hidden folder keeps its filtered mark and is still planned as a create, because
        // b.txt and e below it go to the other side. The filter decides about each child
        // separately.
        EXPECT_EQ(d.action, SYNC_ACTION_CREATE);
        EXPECT_EQ(d.filtered, 1);
        EXPECT_EQ(d.folder, 1);
        ASSERT_EQ(d.children.size(), 3u);
        const _DUVA_SYNC_PAIR* a = findPair(context_.pairs, from + u"/d/a.txt");
        const _DUVA_SYNC_PAIR* b = findPair(context_.pairs, from + u"/d/b.txt");
        const _DUVA_SYNC_PAIR* c = findPair(context_.pairs, from + u"/d/e/c.txt");
        // findPair gives null for a missing pair, so this must be a fatal check before the
        // dereferences below.
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(a->action, SYNC_ACTION_FILTERED);
        EXPECT_EQ(b->action, SYNC_ACTION_CREATE);
        EXPECT_EQ(b->target.fullPath, to + u"/d/b.txt");
        EXPECT_EQ(c->action, SYNC_ACTION_CREATE);
        EXPECT_EQ(c->target.fullPath, to + u"/d/e/c.txt");
        // The two file creates are b.txt with 9 bytes and c.txt with 11, hence 20 to copy. The two
        // folder creates are d and e. The hidden a.txt is the one item with nothing to do, and its
        // 5 bytes aren't counted.
        EXPECT_EQ(describe(context_.counters),
                  describe(Planned{.creates = 2, .folderCreates = 2, .nothing = 1, .toCopy = 20}.counters()));
    }
}

TEST_F(OperatorTest, TargetOnlyFolderByDefaults) {
    auto target = SyncItemList{folderItem(u"/f2", u"d",
                                          {fileItem(u"/f2", u"d/a", 3), fileItem(u"/f2", u"d/h", 4, at(0), FILE_ATTRIBUTE_HIDDEN),
                                           folderItem(u"/f2", u"d/s", {fileItem(u"/f2", u"d/s/b", 5)})})};
    struct Row {
        const char* what;
        std::uint32_t useDefaults, deleteRedundant;
        // The actions are written as plain numbers, so the rows also pin the numeric values. The
        // -1 in the "keep" row is never compared, as that row has no children.
        std::int32_t folderAction, fileAction;
        std::size_t children;
        Planned planned;
    };
    // When kept, d is a single pair without children and counts once as nothing to do. When
    // deleted, files a and b and folders d and s go, freeing 3 + 5 = 8 bytes in Folder 2, while
    // the hidden h is the one item left alone. Asking plans the same totals and adds a question
    // for each of the four deletes.
    const Row rows[] = {
        {"keep", 1, 0, 3, -1, 0, {.nothing = 1}},
        {"delete", 1, 1, 6, 6, 3, {.deletes = 2, .folderDeletes = 2, .nothing = 1, .toReplace2 = 8}},
        {"ask", 0, 0, 7, 7, 3,
         {.deletes = 2, .folderDeletes = 2, .nothing = 1, .deleteQuestions = 4, .toReplace2 = 8}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(run(fileTask(2, r.useDefaults, r.deleteRedundant, 1), {}, target), S_OK);
        ASSERT_EQ(context_.pairs.size(), 1u);
        const _DUVA_SYNC_PAIR& d = context_.pairs.front();
        EXPECT_EQ(d.action, r.folderAction);
        EXPECT_EQ(d.children.size(), r.children);
        // In the "keep" row the walk makes no pairs below d, so findPair would return null here.
        if (r.children) {
            EXPECT_EQ(findPair(context_.pairs, u"/f2/d/a")->action, r.fileAction);
            EXPECT_EQ(findPair(context_.pairs, u"/f2/d/h")->action, SYNC_ACTION_FILTERED);
            EXPECT_EQ(findPair(context_.pairs, u"/f2/d/s")->action, r.folderAction);
            EXPECT_EQ(findPair(context_.pairs, u"/f2/d/s/b")->action, r.fileAction);
        }
        EXPECT_EQ(describe(context_.counters), describe(r.planned.counters()));
    }
}

TEST_F(OperatorTest, BadDirectionFailsAfterBothListings) {
    // 0 and 4 lie just outside 1 to 3, the directions the other tests run with.
    for (std::uint32_t direction : {0u, 4u}) {
        EXPECT_EQ(run(fileTask(direction), {fileItem(u"/f1", u"a")}, {fileItem(u"/f2", u"b")}), E_SYNC_BAD_DIRECTION);
        // Pins the numeric code itself. HRESULT is signed, so the cast lets it be compared with
        // the unsigned literal.
        EXPECT_EQ(static_cast<std::uint32_t>(E_SYNC_BAD_DIRECTION), 0x87100001u);
        // Both folders were listed, Folder 1 first, and their items stay in the context. The
        // direction is therefore rejected after the listings and before the first pair.
        EXPECT_EQ(factory_.last->listed, (std::vector<std::u16string>{u"/f1", u"/f2"}));
        EXPECT_EQ(context_.items1.size(), 1u);
        EXPECT_EQ(context_.items2.size(), 1u);
        EXPECT_TRUE(context_.pairs.empty());
    }
}

// The listing is told before it starts whether the filter tests bits a file keeps stored.
TEST_F(OperatorTest, TheListingIsToldWhetherTheFilterTestsStoredBits) {
    // With the filter off the mask doesn't matter. With it on, read-only and hidden alone need no
    // stored bits, but one further bit is enough: hidden with system gives true.
    struct Row {
        std::uint32_t filterOn, mask;
        bool needed;
    } rows[] = {
        {0, TASK_ATTRIB_SYSTEM, false},
        {1, 0, false},
        {1, TASK_ATTRIB_READONLY | TASK_ATTRIB_HIDDEN, false},
        {1, TASK_ATTRIB_HIDDEN | TASK_ATTRIB_SYSTEM, true},
        {1, FILE_ATTRIBUTE_ARCHIVE, true},
        {1, FILE_ATTRIBUTE_NORMAL, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.filterOn << " " << r.mask);
        _DUVA_TASK_DATA task = fileTask(2);
        task.options.attributeFilterOn = r.filterOn;
        task.options.attributeMask = r.mask;
        ASSERT_EQ(run(task, {fileItem(u"/f1", u"a")}, {}), S_OK);
        // Comparing with a one-element vector also checks that the listing side is told exactly
        // once per run.
        EXPECT_EQ(factory_.last->attributesNeeded, std::vector<bool>{r.needed});
    }
}

TEST_F(OperatorTest, ListingFailuresEndThePairing) {
    // Folder 2 cannot be listed.
    factory_.prepare = [](FakeDataIO& io) { io.listings[u"/f1"] = {fileItem(u"/f1", u"a")}; };
    // compareItemList is called directly in this test, so the task has to be put into the context
    // by hand.
    op_ = std::make_unique<TestOperator>(FileOperatorSeams{&factory_, &labels_});
    context_.task = fileTask(2);
    EXPECT_EQ(op_->compareItemList(context_), E_PATH_NOT_FOUND);
    // Both folders were asked for, so the failure comes from the second one, and the item already
    // listed from Folder 1 doesn't become a pair.
    EXPECT_EQ(factory_.last->listed.size(), 2u);
    EXPECT_TRUE(context_.pairs.empty());

    // A cancelled listing reports success with a short list; it must not be paired.
    factory_.prepare = [](FakeDataIO& io) {
        io.listings[u"/f1"] = {fileItem(u"/f1", u"a")};
        io.listings[u"/f2"] = {};
        // This is a success code, so a check for failure alone would let the short list through,
        // and items missing from it would look absent from Folder 1.
        io.results[u"/f1"] = S_CANCELLED_LISTING;
    };
    op_ = std::make_unique<TestOperator>(FileOperatorSeams{&factory_, &labels_});
    context_ = _DUVA_TASK_CONTEXT{};
    context_.task = fileTask(2);
    EXPECT_EQ(op_->compareItemList(context_), E_CANCELLED);
    // The walk gives up right after the first listing: Folder 2 is never asked for, and the caller
    // gets a real failure code instead of the success code.
    EXPECT_EQ(factory_.last->listed, std::vector<std::u16string>{u"/f1"});
    EXPECT_TRUE(context_.pairs.empty());
}

TEST_F(OperatorTest, StopEndsTheWalkAtTheNextElementKeepingThePairsSoFar) {
    SyncItemList items = {fileItem(u"/f1", u"a"), fileItem(u"/f1", u"b"),
                          folderItem(u"/f1", u"c", {fileItem(u"/f1", u"c/x"), fileItem(u"/f1", u"c/y")}),
                          fileItem(u"/f1", u"d")};
    factory_.prepare = [&](FakeDataIO& io) {
        io.listings[u"/f1"] = items;
        io.listings[u"/f2"] = {};
    };
    op_ = std::make_unique<TestOperator>(FileOperatorSeams{&factory_, &labels_});

    // Stopped while b is decided: b still becomes a pair, then nothing more.
    op_->beforeDecision = [&](const _DUVA_SYNC_PAIR& p) {
        if (p.source.relativePath == u"b") op_->stop();
    };
    context_.task = fileTask(2);
    EXPECT_EQ(op_->compareItemList(context_), E_CANCELLED);
    EXPECT_EQ(static_cast<std::uint32_t>(E_CANCELLED), 0x800704C7u);
    EXPECT_EQ(topNames(context_.pairs), (std::vector<std::u16string>{u"/f1/a", u"/f1/b"}));
    // One stop reaches the data access as a cancel of both listing and copying, even though the
    // listing is already over by then.
    EXPECT_EQ(factory_.last->cancelEnums, 1);
    EXPECT_EQ(factory_.last->cancelCopies, 1);

    // Stopped inside a folder: the folder's walk ends, and with it the folder's own pair.
    op_->beforeDecision = [&](const _DUVA_SYNC_PAIR& p) {
        if (p.source.relativePath == u"c/x") op_->stop();
    };
    context_ = _DUVA_TASK_CONTEXT{};
    context_.task = fileTask(2);
    EXPECT_EQ(op_->compareItemList(context_), E_CANCELLED);
    // The same two names as before, reached another way. The stop set at c/x is noticed at c/y,
    // and c would join the list only after its children are done, so it's missing together with
    // the pair made for c/x.
    EXPECT_EQ(topNames(context_.pairs), (std::vector<std::u16string>{u"/f1/a", u"/f1/b"}));

    // The next run starts afresh.
    op_->beforeDecision = nullptr;
    context_ = _DUVA_TASK_CONTEXT{};
    context_.task = fileTask(2);
    EXPECT_EQ(op_->compareItemList(context_), S_OK);
    // The same operator is used again, so this shows that an earlier stop doesn't stick. The four
    // are a, b, c and d; c/x and c/y are children of c.
    EXPECT_EQ(context_.pairs.size(), 4u);
}

TEST_F(OperatorTest, PairIdsRunDepthFirstFromZero) {
    SyncItemList f1 = {fileItem(u"/f1", u"a"),
                       folderItem(u"/f1", u"d", {fileItem(u"/f1", u"d/x"), folderItem(u"/f1", u"d/y", {fileItem(u"/f1", u"d/y/z")})}),
                       fileItem(u"/f1", u"e")};
    SyncItemList f2 = {folderItem(u"/f2", u"d", {fileItem(u"/f2", u"d/x")}), fileItem(u"/f2", u"e")};
    for (std::uint32_t direction : {1u, 2u}) {
        SCOPED_TRACE(direction);
        // The counter is shared by the whole process. Without the reset, ids would start where an
        // earlier test or the previous direction stopped, and the check from zero would fail.
        CPairIdCounter::reset();
        ASSERT_EQ(run(fileTask(direction), f1, f2), S_OK);
        std::map<std::uint32_t, std::u16string> ids;
        collectIds(context_.pairs, ids);
        // A folder's children are numbered before the folder itself.
        const std::vector<std::u16string> expected = {u"/f1/a", u"/f1/d/x", u"/f1/d/y/z", u"/f1/d/y", u"/f1/d", u"/f1/e"};
        ASSERT_EQ(ids.size(), expected.size());
        // The map yields ids in ascending order, so counting along with it proves that they run
        // from 0 without gaps.
        std::uint32_t next = 0;
        for (const auto& [id, path] : ids) {
            EXPECT_EQ(id, next++);
            EXPECT_EQ(utf8(path), utf8(expected[id]));
        }
    }
    // The counter goes on across tasks until the next run resets it.
    ASSERT_EQ(run(fileTask(2), {fileItem(u"/f1", u"q")}, {}), S_OK);
    // The last pass of the loop used ids 0 to 5 for its six pairs, and nothing reset the counter
    // since.
    EXPECT_EQ(context_.pairs.front().pairId, 6u);
}

TEST_F(OperatorTest, ListsOutOfOrderStillPairNameByName) {
    // Code-unit order: "A" < "b" < "c" < U+1D11E (a surrogate pair, D834 DD1E) < U+FF5A.
    const std::u16string clef = u"\U0001D11E";
    // The clef and this letter tell code-unit order from code-point order. As a code point U+1D11E
    // is larger than U+FF5A, but its first unit D834 is smaller than FF5A, so the clef comes
    // first.
    const std::u16string wideZ = u"\uFF5A";
    SyncItemList f1 = {fileItem(u"/f1", wideZ), fileItem(u"/f1", u"c"),
                       folderItem(u"/f1", u"b", {fileItem(u"/f1", u"b/z"), fileItem(u"/f1", u"b/y")}),
                       fileItem(u"/f1", clef), fileItem(u"/f1", u"A")};
    SyncItemList f2 = {fileItem(u"/f2", u"A"), fileItem(u"/f2", clef), fileItem(u"/f2", wideZ),
                       folderItem(u"/f2", u"b", {fileItem(u"/f2", u"b/y"), fileItem(u"/f2", u"b/z")}),
                       fileItem(u"/f2", u"c")};
    for (std::uint32_t direction : {1u, 2u, 3u}) {
        SCOPED_TRACE(direction);
        ASSERT_EQ(run(fileTask(direction), f1, f2), S_OK);
        // Direction 3 goes from Folder 2 to Folder 1, so the source paths lie in /f2.
        const std::u16string src = direction == 3 ? u"/f2/" : u"/f1/";
        EXPECT_EQ(topNames(context_.pairs),
                  (std::vector<std::u16string>{src + u"A", src + u"b", src + u"c", src + clef, src + wideZ}));
        for (const _DUVA_SYNC_PAIR& p : context_.pairs)
            EXPECT_EQ(p.action, p.folder ? SYNC_ACTION_FOLDER_BOTH : SYNC_ACTION_SAME) << utf8(p.source.fullPath);
        const _DUVA_SYNC_PAIR& b = *std::next(context_.pairs.begin());
        EXPECT_EQ(topNames(b.children), (std::vector<std::u16string>{src + u"b/y", src + u"b/z"}));
        // Five top-level pairs and the two children of b: the folder present on both sides counts
        // as nothing to do like the equal files.
        EXPECT_EQ(context_.counters.nothingToDo, 7u);
        EXPECT_EQ(context_.counters.plannedTotal, 0u);
    }
}

// Names that differ only in case, ASCII or not, never pair: each stands alone as a create or a
// delete. Deleting redundant items is switched on so that the target-only names show up as
// deletes.
TEST_F(OperatorTest, NamesCompareExactly) {
    ASSERT_EQ(run(fileTask(2, 1, 1, 1), {fileItem(u"/f1", u"Report.TXT"), fileItem(u"/f1", u"\u00dcber.txt")},
                  {fileItem(u"/f2", u"report.txt"), fileItem(u"/f2", u"\u00fcber.txt")}),
              S_OK);
    std::vector<std::pair<std::u16string, std::int32_t>> got;
    for (const _DUVA_SYNC_PAIR& p : context_.pairs) got.emplace_back(p.source.fullPath.empty() ? p.target.fullPath : p.source.fullPath, p.action);
    // The sides alternate because the order is by code unit: 'R' (0x52), 'r' (0x72), U+00DC,
    // U+00FC.
    EXPECT_EQ(got, (std::vector<std::pair<std::u16string, std::int32_t>>{{u"/f1/Report.TXT", SYNC_ACTION_CREATE},
                                                                          {u"/f2/report.txt", SYNC_ACTION_DELETE},
                                                                          {u"/f1/\u00dcber.txt", SYNC_ACTION_CREATE},
                                                                          {u"/f2/\u00fcber.txt", SYNC_ACTION_DELETE}}));
}

TEST_F(OperatorTest, TargetPathsJoinTheTaskFolderAndTheRelativePath) {
    // No, one or two trailing separators on the task folder must give the same target paths, with
    // a single separator at the join.
    for (const char16_t* folder2 : {u"/f2", u"/f2/", u"/f2//"}) {
        _DUVA_TASK_DATA task = fileTask(2);
        task.folder2 = folder2;
        ASSERT_EQ(run(task, {folderItem(u"/f1", u"a", {fileItem(u"/f1", u"a/b.txt")})}, {}), S_OK);
        const _DUVA_SYNC_PAIR& a = context_.pairs.front();
        EXPECT_EQ(a.target.fullPath, u"/f2/a");
        EXPECT_EQ(a.children.front().target.fullPath, u"/f2/a/b.txt");
    }
}

TEST_F(OperatorTest, RelativePathsThatLeaveTheTaskFoldersFailTheListing) {
    const HRESULT invalidName = hresultFromWin32(win32::ERROR_INVALID_NAME);
    // Replaces the relative path alone and leaves the full path as it was, so a rejection can only
    // be due to the relative path.
    auto withRel = [](_DUVA_SYNC_ITEM it, std::u16string rel) {
        it.relativePath = std::move(rel);
        return it;
    };
    // The explicit length is needed: without it the string would end at the NUL and hold just "a",
    // a valid name.
    const std::u16string nul(u"a\0b", 3);
    // A child's path must start with its parent's path and a separator, and go on after it. "ab/x"
    // begins with "a" but not with "a/", and "a" itself adds nothing. The deep child starts
    // correctly with "a/b/" and then climbs three levels, out of the root.
    const std::vector<std::pair<const char*, SyncItemList>> bad = {
        {"empty", {withRel(fileItem(u"/r", u"x"), u"")}},
        {"absolute", {withRel(fileItem(u"/r", u"x"), u"/etc/passwd")}},
        {"parent", {withRel(fileItem(u"/r", u"x"), u"../x")}},
        {"parent inside", {withRel(fileItem(u"/r", u"x"), u"a/../../x")}},
        {"dot", {withRel(fileItem(u"/r", u"x"), u"./x")}},
        {"empty component", {withRel(fileItem(u"/r", u"x"), u"a//x")}},
        {"trailing separator", {withRel(fileItem(u"/r", u"x"), u"x/")}},
        {"NUL", {withRel(fileItem(u"/r", u"x"), nul)}},
        {"child outside its parent", {folderItem(u"/r", u"a", {withRel(fileItem(u"/r", u"x"), u"b/x")})}},
        {"child equal to its parent", {folderItem(u"/r", u"a", {withRel(fileItem(u"/r", u"x"), u"a")})}},
        {"child a prefix only", {folderItem(u"/r", u"a", {withRel(fileItem(u"/r", u"x"), u"ab/x")})}},
        {"NUL below its parent", {folderItem(u"/r", u"a", {withRel(fileItem(u"/r", u"x"), u"a/" + nul)})}},
        {"deep child", {folderItem(u"/r", u"a", {folderItem(u"/r", u"a/b", {withRel(fileItem(u"/r", u"x"), u"a/b/../../../x")})})}},
    };
    for (const auto& [what, items] : bad) {
        // Each bad list is tried on both sides against a valid one. A single bad path fails the
        // whole run, so even the valid "ok" gets no pair.
        for (int side = 1; side <= 2; ++side) {
            SCOPED_TRACE(std::string(what) + " in Folder " + std::to_string(side));
            SyncItemList good = {fileItem(u"/r", u"ok")};
            EXPECT_EQ(side == 1 ? run(fileTask(2, 1, 1, 1), items, good) : run(fileTask(2, 1, 1, 1), good, items),
                      invalidName);
            EXPECT_TRUE(context_.pairs.empty());
        }
    }
    // Names that merely look odd are fine.
    ASSERT_EQ(run(fileTask(2), {fileItem(u"/f1", u"..a"), folderItem(u"/f1", u".d", {fileItem(u"/f1", u".d/...")})}, {}),
              S_OK);
    // Dots are refused only as a whole component "." or "..", so "..a", ".d" and "..." pass. The
    // two pairs are the top-level ones.
    EXPECT_EQ(context_.pairs.size(), 2u);
}

// The window thread stops the worker while Folder 1 is being listed; the listing still hands
// over everything, and the walk ends before its first pair.
TEST_F(OperatorTest, StopFromAnotherThreadDuringTheListing) {
    // The two promises fix the order of the threads: the listing starts, the window thread calls
    // stop, the cancel reaches the data access, and only then does the listing return. No sleeps
    // are needed.
    std::promise<void> listing;
    std::promise<void> cancelled;
    std::future<void> listingStarted = listing.get_future();
    std::future<void> cancelSeen = cancelled.get_future();
    factory_.prepare = [&](FakeDataIO& io) {
        io.listings[u"/f1"] = {fileItem(u"/f1", u"a"), fileItem(u"/f1", u"b")};
        io.listings[u"/f2"] = {};
        io.onList = [&](const std::u16string& path) {
            // The promise can be set once only, as a second set_value would throw, so other
            // folders are passed over.
            if (path != u"/f1") return;
            listing.set_value();
            // Holds the worker inside the listing until the stop has arrived. Otherwise the
            // listing could finish first and the test would depend on timing.
            cancelSeen.wait();
        };
        io.onCancelEnum = [&] { cancelled.set_value(); };
    };
    op_ = std::make_unique<TestOperator>(FileOperatorSeams{&factory_, &labels_});
    context_.task = fileTask(2);
    std::thread window([&] {
        listingStarted.wait();
        op_->stop();
    });
    EXPECT_EQ(op_->compareItemList(context_), E_CANCELLED);
    // The thread uses the futures and the operator by reference, so it must end before they do.
    // Destroying a thread that is still joinable would also terminate the process.
    window.join();
    // Both listed items are kept although the stop came during the listing; what the stop prevents
    // is the pairing.
    EXPECT_EQ(context_.items1.size(), 2u);
    EXPECT_TRUE(context_.pairs.empty());
}
