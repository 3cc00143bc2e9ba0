// The mail walks over item trees as the mail access lists them: equal subjects told apart by
// their sent times, messages named like folders, both directions, filters, stop.
#include "OperatorFixture.h"
#include "engine/operators/EmailTaskOperator.h"

using namespace optest;

namespace {

// Feeds made-up mail listings to the mail operator and checks the pairs it plans, with no real
// message store involved. MailFactory hands the operator a fake access that its prepare hook has
// filled; the operator asks for it while being constructed, so the hook must be set before that.
// pairMail does these steps in order and leaves the result in context_, which describe turns into
// short text lines in walk order. Those lines carry action, target path and sent minute, so an
// expected list fixes all three and the order as well.
class MailDataIO : public FakeDataIO {
public:
    char16_t pathSeparator() const override { return u'\\'; }
};

class MailFactory : public IDataAccessFactory {
public:
    std::function<void(FakeDataIO&)> prepare;
    HRESULT failWith = S_OK;

    HRESULT createFileAccess(std::uint32_t, CConnectionManager*, std::unique_ptr<CDataIO>&) override { return E_FAIL; }
    // Makes a new fake per call and fills it before handing it over. With failWith set to an
    // error, out is left untouched and the hook does not run.
    HRESULT createMailAccess(CConnectionManager*, std::unique_ptr<CDataIO>& out) override {
        if (FAILED(failWith)) return failWith;
        auto fake = std::make_unique<MailDataIO>();
        if (prepare) prepare(*fake);
        out = std::move(fake);
        return S_OK;
    }
};

// A message sent `minutes` after the fixtures' base time.
_DUVA_SYNC_ITEM msg(const std::u16string& root, const std::u16string& rel, int minutes, std::uint64_t size = 10,
                    const std::u16string& sender = u"") {
    _DUVA_SYNC_ITEM it;
    it.relativePath = rel;
    it.fullPath = root + u"\\" + rel;
    auto cut = rel.rfind(u'\\');
    it.name = cut == std::u16string::npos ? rel : rel.substr(cut + 1);
    it.time = at(minutes * 60);
    it.size = size;
    it.senderName = sender;
    it.senderAddress = sender + u"@example.org";
    // Not unique: the letter repeats every 26 minutes, so 540 and 566 give the same id.
    it.entryId = u"00AB" + std::u16string(1, static_cast<char16_t>(u'A' + minutes % 26));
    return it;
}

// The caller passes the children with complete relative paths; nothing is prefixed here. The kind
// is carried over to the pair, which a test below checks.
_DUVA_SYNC_ITEM box(const std::u16string& root, const std::u16string& rel, std::list<_DUVA_SYNC_ITEM> children = {},
                    std::int32_t kind = 6) {
    _DUVA_SYNC_ITEM it;
    it.kind = kind;
    it.relativePath = rel;
    it.fullPath = root + u"\\" + rel;
    auto cut = rel.rfind(u'\\');
    it.name = cut == std::u16string::npos ? rel : rel.substr(cut + 1);
    it.entryId = u"00CD";
    it.children = std::move(children);
    return it;
}

_DUVA_TASK_DATA mailTask(std::uint32_t direction, std::uint32_t useDefaults = 1, std::uint32_t deleteRedundant = 1) {
    _DUVA_TASK_DATA t;
    t.taskName = u"M";
    t.folder1 = u"One\\Inbox";
    // Ends with a backslash while the expected target paths have a single one, so the walk must
    // not double the separator. The fake listing is looked up under this exact spelling.
    t.folder2 = u"Two\\Inbox\\";
    t.direction = direction;
    t.dataType = DATA_TYPE_EMAIL;
    t.transferType = TRANSFER_TYPE_LOCAL;
    t.useDefaultActions = useDefaults;
    t.deleteRedundant = deleteRedundant;
    return t;
}

const char* actionName(std::int32_t a) {
    switch (a) {
    case SYNC_ACTION_FILTERED: return "filtered";
    case SYNC_ACTION_SAME: return "same";
    case SYNC_ACTION_KEEP_TARGET_ONLY: return "keep";
    case SYNC_ACTION_CREATE: return "create";
    case SYNC_ACTION_DELETE: return "delete";
    case SYNC_ACTION_ASK_DELETE: return "ask";
    // Any action without a case of its own prints as "other" and so cannot match an expected line.
    default: return "other";
    }
}

// "<action> <target path>[@<minutes of the message>]", depth first.
void describe(const SyncPairList& pairs, std::vector<std::string>& out) {
    for (const _DUVA_SYNC_PAIR& p : pairs) {
        std::string line = std::string(actionName(p.action)) + " " + utf8(p.target.fullPath);
        // A pair that exists only in the target has no source path, so its minutes come from the
        // target item. A deleted message therefore shows its own sent time.
        const _DUVA_SYNC_ITEM& item = p.source.fullPath.empty() ? p.target : p.source;
        // A minute has 600,000,000 ticks of 100 ns: a message 32,400 seconds after the base prints
        // as @540. Folders get no time.
        if (!item.isFolder()) line += "@" + std::to_string((item.time.ticks() - at(0).ticks()) / 600000000ull);
        out.push_back(line);
        describe(p.children, out);
    }
}

class MailWalkTest : public OperatorTest {
protected:
    HRESULT pairMail(const _DUVA_TASK_DATA& task, SyncItemList items1, SyncItemList items2) {
        // Captures copies, because the hook stays in mail_ after this call has returned and its
        // arguments are gone.
        mail_.prepare = [=](FakeDataIO& io) {
            io.listings[task.folder1] = items1;
            io.listings[task.folder2] = items2;
        };
        // The constructor calls the hook, so the listings are in place before the comparison
        // starts.
        mailOp_ = std::make_unique<CEmailTaskOperator>(someWindow(), nullptr, nullptr,
                                                       MailOperatorSeams{&mail_, &labels_});
        context_ = _DUVA_TASK_CONTEXT{};
        context_.task = task;
        return mailOp_->compareItemList(context_);
    }
    std::vector<std::string> pairs() const {
        std::vector<std::string> out;
        describe(context_.pairs, out);
        return out;
    }

    MailFactory mail_;
    std::unique_ptr<CEmailTaskOperator> mailOp_;
};

const std::u16string S = u"One\\Inbox";
// Written without the trailing backslash of the task's folder 2, as the helpers add the separator
// themselves.
const std::u16string T = u"Two\\Inbox";

} // namespace

// Equal subjects, compared without regard to case, are walked from the newest sent time to the
// oldest, and a message comes before a folder of the same name. Sent times must match for a pair:
// source 540 against target 600 gives a delete of 600 and then a create of 540, never an
// overwrite.
TEST_F(MailWalkTest, OneWayTellsEqualSubjectsApartByTheirSentTimes) {
    struct Row {
        const char* what;
        SyncItemList source, target;
        // Where both sides have the item, the line shows the target's spelling, as in HELLO for a
        // source called hello.
        std::vector<std::string> expected;
    } rows[] = {
        {"same time", {msg(S, u"Hello", 540)}, {msg(T, u"Hello", 540)}, {"same Two\\Inbox\\Hello@540"}},
        {"case of the subject", {msg(S, u"hello", 540)}, {msg(T, u"HELLO", 540)}, {"same Two\\Inbox\\HELLO@540"}},
        {"source older", {msg(S, u"Hello", 540)}, {msg(T, u"Hello", 600)},
         {"delete Two\\Inbox\\Hello@600", "create Two\\Inbox\\Hello@540"}},
        {"source newer", {msg(S, u"Hello", 600)}, {msg(T, u"Hello", 540)},
         {"create Two\\Inbox\\Hello@600", "delete Two\\Inbox\\Hello@540"}},
        {"target has one of two", {msg(S, u"Hello", 600), msg(S, u"Hello", 540)}, {msg(T, u"Hello", 540)},
         {"create Two\\Inbox\\Hello@600", "same Two\\Inbox\\Hello@540"}},
        {"target has one more", {msg(S, u"Hello", 540)}, {msg(T, u"Hello", 600), msg(T, u"Hello", 540)},
         {"delete Two\\Inbox\\Hello@600", "same Two\\Inbox\\Hello@540"}},
        {"interleaved", {msg(S, u"Hello", 660), msg(S, u"Hello", 540)}, {msg(T, u"Hello", 600)},
         {"create Two\\Inbox\\Hello@660", "delete Two\\Inbox\\Hello@600", "create Two\\Inbox\\Hello@540"}},
        {"a message named like a folder on both sides",
         {msg(S, u"Sub", 540), box(S, u"Sub", {msg(S, u"Sub\\x", 1)})},
         {box(T, u"Sub", {msg(T, u"Sub\\x", 1)})},
         {"create Two\\Inbox\\Sub@540", "same Two\\Inbox\\Sub", "same Two\\Inbox\\Sub\\x@1"}},
        {"a source folder named like a target message", {box(S, u"Hello", {msg(S, u"Hello\\a", 5)})},
         {msg(T, u"Hello", 540)},
         {"delete Two\\Inbox\\Hello@540", "create Two\\Inbox\\Hello", "create Two\\Inbox\\Hello\\a@5"}},
        {"a target list in another order", {msg(S, u"a", 1), msg(S, u"B", 2), msg(S, u"c", 3)},
         {msg(T, u"c", 3), msg(T, u"a", 1), msg(T, u"b", 2)},
         {"same Two\\Inbox\\a@1", "same Two\\Inbox\\b@2", "same Two\\Inbox\\c@3"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh operator and context per row, so no row sees the pairs of the one before.
        ASSERT_EQ(pairMail(mailTask(2), r.source, r.target), S_OK);
        EXPECT_EQ(pairs(), r.expected);
    }
}

TEST_F(MailWalkTest, OneWayCountsByTheTasksDefaults) {
    SyncItemList source{msg(S, u"Hello", 540, 7), box(S, u"Sub", {msg(S, u"Sub\\x", 1, 3)})};
    SyncItemList target{msg(T, u"Hello", 600, 11), box(T, u"Sub"), box(T, u"Old", {msg(T, u"Old\\y", 2, 5)})};
    ASSERT_EQ(pairMail(mailTask(2, 1, 1), source, target), S_OK);
    EXPECT_EQ(pairs(), (std::vector<std::string>{"delete Two\\Inbox\\Hello@600", "create Two\\Inbox\\Hello@540",
                                                 "delete Two\\Inbox\\Old", "delete Two\\Inbox\\Old\\y@2",
                                                 "same Two\\Inbox\\Sub", "create Two\\Inbox\\Sub\\x@1"}));
    // To copy are Hello with 7 and Sub\x with 3, 10 in all; 16 is the 11 of the target's Hello
    // plus the 5 of Old\y. The folder Old is counted apart from the two deleted messages, and Sub
    // is the one pair with nothing to do.
    EXPECT_EQ(describe(context_.counters), describe(Planned{.creates = 2, .deletes = 2, .folderDeletes = 1,
                                                            .nothing = 1, .toCopy = 10, .toReplace2 = 16}
                                                        .counters()));
    // Third at the top level, after the two pairs for Hello. The number checked next is the kind
    // box() gave the folder.
    const _DUVA_SYNC_PAIR& old = *std::next(context_.pairs.begin(), 2);
    EXPECT_EQ(old.folder, 6);

    // Kept by the defaults: the redundant messages and folder stay, the folder without children pairs.
    ASSERT_EQ(pairMail(mailTask(3, 1, 0), target, source), S_OK);  // Folder 2 is the source
    EXPECT_EQ(pairs(), (std::vector<std::string>{"keep Two\\Inbox\\Hello@600", "create One\\Inbox\\Hello@540",
                                                 "keep Two\\Inbox\\Old", "same Two\\Inbox\\Sub",
                                                 "create One\\Inbox\\Sub\\x@1"}));
    // Asked about.
    ASSERT_EQ(pairMail(mailTask(2, 0), source, target), S_OK);
    EXPECT_EQ(pairs().front(), "ask Two\\Inbox\\Hello@600");
    // One question each for Hello at 600, the folder Old and the message Old\y, the three pairs
    // that the first run deleted.
    EXPECT_EQ(context_.counters.deleteQuestionsLeft, 3u);
}

// The side lacking a message gets it, so the target path changes from line to line: of Hi at 3 and
// 1 against 2 and 1, minute 3 goes to Two, 2 goes to One, and 1 is already on both.
TEST_F(MailWalkTest, BothWaysEveryMessageEndsUpOnBothSides) {
    struct Row {
        const char* what;
        SyncItemList one, two;
        // A new child's path follows the spelling of its source folder: x goes to Two\Inbox\Sub
        // although the folder there is called sub.
        std::vector<std::string> expected;
    } rows[] = {
        {"10:00 and 11:00", {msg(S, u"Hello", 600)}, {msg(T, u"Hello", 660)},
         {"create One\\Inbox\\Hello@660", "create Two\\Inbox\\Hello@600"}},
        {"the same message", {msg(S, u"Hello", 600)}, {msg(T, u"hello", 600)}, {"same Two\\Inbox\\hello@600"}},
        {"a folder and a message of one name", {box(S, u"Sub", {msg(S, u"Sub\\x", 1)})}, {msg(T, u"Sub", 600)},
         {"create One\\Inbox\\Sub@600", "create Two\\Inbox\\Sub", "create Two\\Inbox\\Sub\\x@1"}},
        {"folders on both sides", {box(S, u"Sub", {msg(S, u"Sub\\x", 1)})}, {box(T, u"sub", {msg(T, u"sub\\y", 2)})},
         {"same Two\\Inbox\\sub", "create Two\\Inbox\\Sub\\x@1", "create One\\Inbox\\sub\\y@2"}},
        {"repeated subjects", {msg(S, u"Hi", 3), msg(S, u"Hi", 1)}, {msg(T, u"Hi", 2), msg(T, u"Hi", 1)},
         {"create Two\\Inbox\\Hi@3", "create One\\Inbox\\Hi@2", "same Two\\Inbox\\Hi@1"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(pairMail(mailTask(1), r.one, r.two), S_OK);
        EXPECT_EQ(pairs(), r.expected);
        // Looks at the top level only; children are covered by the comparison of the lists.
        for (const _DUVA_SYNC_PAIR& p : context_.pairs) EXPECT_NE(p.action, SYNC_ACTION_DELETE);
    }
}

TEST_F(MailWalkTest, FiltersLookAtTheItemThatWouldBeCopied) {
    _DUVA_TASK_DATA task = mailTask(1);
    task.options.senderFilterOn = 1;
    // Matches the sender Ann despite the capital letter.
    task.options.senderList = u"ann";
    // Bob's newer message is left out; Ann's older one of the same subject still goes over.
    ASSERT_EQ(pairMail(task, {msg(S, u"Hello", 600, 1, u"Ann"), msg(S, u"other", 5, 1, u"Ann")},
                       {msg(T, u"Hello", 660, 1, u"Bob"), msg(T, u"other", 5, 1, u"Bob")}),
              S_OK);
    // Bob's Hello would go to One and Ann's to Two, so each is judged by its own sender, and
    // filtering the newer one does not hold back the older.
    EXPECT_EQ(pairs(), (std::vector<std::string>{"filtered One\\Inbox\\Hello@660", "create Two\\Inbox\\Hello@600",
                                                 "same Two\\Inbox\\other@5"}));
    EXPECT_EQ(context_.pairs.back().filtered, 1);  // the same message on both sides: left out when either is

    _DUVA_TASK_DATA oneWay = mailTask(2);
    oneWay.options = task.options;
    ASSERT_EQ(pairMail(oneWay, {msg(S, u"other", 5, 1, u"Bob")}, {msg(T, u"other", 9, 1, u"Bob")}), S_OK);
    // One way, the filter also spares the target's message: the one at minute 9 would otherwise be
    // deleted, the one at 5 created.
    EXPECT_EQ(pairs(), (std::vector<std::string>{"filtered Two\\Inbox\\other@9", "filtered Two\\Inbox\\other@5"}));
}

TEST_F(MailWalkTest, StopEndsTheWalk) {
    // Set up by hand, because pairMail installs a hook of its own without onList.
    mail_.prepare = [this](FakeDataIO& io) {
        io.listings[u"One\\Inbox"] = {msg(S, u"a", 1)};
        io.listings[u"Two\\Inbox\\"] = {};
        io.onList = [this](const std::u16string& path) {
            // The operator does not exist yet when this is written; mailOp_ is read only when the
            // listing is asked for, in the middle of the comparison.
            if (path == u"Two\\Inbox\\") mailOp_->stop();
        };
    };
    mailOp_ = std::make_unique<CEmailTaskOperator>(someWindow(), nullptr, nullptr, MailOperatorSeams{&mail_, &labels_});
    context_ = _DUVA_TASK_CONTEXT{};
    context_.task = mailTask(2);
    EXPECT_EQ(mailOp_->compareItemList(context_), E_CANCELLED);
    // A stopped walk leaves no partial plan that could be carried out.
    EXPECT_TRUE(context_.pairs.empty());
}

TEST_F(MailWalkTest, BuiltWithTheMailLabelsAndTheFactorysMailAccess) {
    mailOp_ = std::make_unique<CEmailTaskOperator>(someWindow(), nullptr, nullptr, MailOperatorSeams{&mail_, &labels_});
    EXPECT_EQ(mailOp_->createItemLabel(), u"Import Email");
    EXPECT_EQ(mailOp_->deleteItemLabel(), u"Delete Email");
    EXPECT_EQ(mailOp_->createFolderLabel(), u"Create Directory");

    mail_.failWith = E_OUTOFMEMORY;
    // Checks only that an HRESULT is thrown; the blocks below also compare the value.
    EXPECT_THROW(CEmailTaskOperator(someWindow(), nullptr, nullptr, MailOperatorSeams{&mail_, &labels_}), HRESULT);
    FakeFactory filesOnly;  // makes no mail access
    try {
        CEmailTaskOperator op(someWindow(), nullptr, nullptr, MailOperatorSeams{&filesOnly, &labels_});
        // Reached only if the constructor does not throw, which would otherwise pass unnoticed.
        ADD_FAILURE();
    } catch (HRESULT hr) {
        // The factory's own error code comes through unchanged.
        EXPECT_EQ(hr, E_NOTIMPL);
    }
    try {
        // mail_ still fails with E_OUTOFMEMORY here, so E_POINTER also shows that the missing
        // window is noticed before the factory's error can surface.
        CEmailTaskOperator op(nullptr, nullptr, nullptr, MailOperatorSeams{&mail_, &labels_});
        ADD_FAILURE();
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, E_POINTER);
    }
}
