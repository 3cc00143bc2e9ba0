// A local mail task carried out end to end through the sync manager between two message stores
// of a real profile: one way with redundant mail deleted, a restore that brings it back, and
// both ways.
#include "engine/syncmgr/SyncTestSupport.h"

#include "common/ResultCodes.h"
#include "dataio/Mevro.h"
#include "mailstore/Mapi.h"
#include "support/MailMessages.h"

using namespace synctest;

namespace {

// Runs whole mail tasks against two stores, One and Two, that a command line tool creates in a
// temporary mail home. Each test fills the stores through the tool, lets the sync manager run a
// task or a restore, and then lists the folders again to compare what is really there. Runs finish
// through window messages recorded in the shared journal, so a test clears the journal, starts the
// run and pumps messages until the finishing one shows up. SetUp needs the profile before the
// stores and the stores before the manager; TearDown drops the manager before it calls
// cleanupMapiInstance.
class MailTaskRun : public SyncFixture {
protected:
    testenv::ScopedEnv mailEnv{std::map<std::string, std::optional<std::string>>{
        {"DUVA_MAIL_HOME", home.home() + "/mail"},
        {"DUVA_MSGSTORE_LIBRARY", testenv::binDir() + "/libDuvaMsgStore.so"},
        {"DUVA_MSGSTORE_FAULTS", std::nullopt}}};
    std::unique_ptr<CSyncManager> mgr;
    ScriptedPrompt prompt;
    TestWindow restoreWindow{"restore", journal};

    void SetUp() override {
        SyncFixture::SetUp();
        tool({"create-profile", "Outlook"});
        tool({"create-store", "Outlook", "One"});
        tool({"create-store", "Outlook", "Two"});
        // The process's own mail access, as the client makes it.
        mgr = std::make_unique<CSyncManager>();
        ASSERT_EQ(mgr->initialize(&main), S_OK);
    }
    void TearDown() override {
        mgr.reset();
        CMAPI last;
        last.cleanupMapiInstance();
        SyncFixture::TearDown();
    }

    // Returns the tool's output without its last line break, so that a printed entry id can be
    // passed on as it is. A failed run is recorded but does not end the test, because gtest's
    // ASSERT macros need a function returning void.
    std::string tool(const std::vector<std::string>& args) {
        std::string out, err;
        EXPECT_EQ(testenv::runProcess(testenv::binDir() + "/duvamsg", args, {}, &out, &err), 0) << err;
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The body is derived from the subject, "Junk" giving "Junk text", which lets a test recognise
    // the body later.
    void message(const std::string& folder, const std::string& subject, const std::string& sent) {
        tool({"add-message", "Outlook", folder, "--subject", subject, "--sent", sent, "--body", subject + " text"});
    }

    // A folder's tree as "relative path@sent time" for messages and "relative path/" for folders.
    std::set<std::string> contents(const std::u16string& folder) {
        CMevro mevro;
        SyncItemList items;
        EXPECT_EQ(mevro.getItemList(folder, items), S_OK);
        std::set<std::string> out;
        collect(items, out);
        return out;
    }
    static void collect(const SyncItemList& items, std::set<std::string>& out) {
        for (const _DUVA_SYNC_ITEM& i : items) {
            if (i.isFolder()) {
                out.insert(u8(i.relativePath.str()) + "/");
                collect(i.children, out);
            } else {
                // Ticks are 100 ns long, so dividing by ten million gives Unix seconds: Hello sent
                // on 2024-03-01 at 09:00 UTC becomes "Hello@1709283600".
                out.insert(u8(i.relativePath.str()) + "@" + std::to_string((i.time.ticks() - kFileTimeUnixEpoch) / 10000000ull));
            }
        }
    }

    _DUVA_TASK_DATA mailTask(std::uint32_t no, std::uint32_t direction, CInterfaceItemDlg* row) {
        // Made with empty folder names, which the mail paths below replace. The number also names
        // the task's log and its restore points, so each scenario uses its own.
        _DUVA_TASK_DATA t = makeTask(no, "mail", "", "", row);
        t.folder1 = u"One\\Inbox";
        t.folder2 = u"Two\\Inbox";
        t.dataType = DATA_TYPE_EMAIL;
        t.direction = direction;
        t.keepRestorePoints = 1;
        return t;
    }
    void sync(const _DUVA_TASK_DATA& task) {
        // Without this, the finish message of an earlier run would end the wait below at once.
        journal.clear();
        ASSERT_EQ(mgr->startSync({task}, 0), S_OK);
        pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    }
    // Reads the last message the main window got, so it is valid only after a run has finished; on
    // an empty journal back() would be undefined.
    std::uintptr_t runResult() const { return journal.of("main").back().wParam; }
};

// 2024-03-01 09:00 and 10:00 UTC, 2024-03-02 08:00 and 12:00.
constexpr const char* k9 = "2024-03-01 09:00";
constexpr const char* k10 = "2024-03-01 10:00";
// The sent times above as contents() prints them; s8b and s12b belong to the second day.
const std::string s9 = "@1709283600", s10 = "@1709287200", s8b = "@1709366400", s12b = "@1709380800";

} // namespace

// Only Hello at 09:00 is on both sides. The run has to import Hello at 10:00, Report and
// Projects\Plan, and to delete Old and the folder Stale with Junk in it.
TEST_F(MailTaskRun, OneWayDeletesWhatTheSourceLacksAndARestoreBringsItBack) {
    message("One\\Inbox", "Hello", k9);
    message("One\\Inbox", "Hello", k10);
    message("One\\Inbox", "Report", "2024-03-02 08:00");
    tool({"add-folder", "Outlook", "One\\Inbox\\Projects", "--class", "IPF.Note"});
    message("One\\Inbox\\Projects", "Plan", "2024-03-02 12:00");
    message("Two\\Inbox", "Hello", k9);
    message("Two\\Inbox", "Old", k10);
    tool({"add-folder", "Outlook", "Two\\Inbox\\Stale"});
    message("Two\\Inbox\\Stale", "Junk", k9);
    // Taken before the run, as the state the restore has to reproduce exactly.
    const std::set<std::string> before = contents(u"Two\\Inbox");

    TestRow row("row", journal);
    sync(mailTask(1, SYNC_DIRECTION_1_TO_2, &row));
    EXPECT_EQ(runResult(), 1u) << taskLog(1);
    EXPECT_EQ(contents(u"Two\\Inbox"), contents(u"One\\Inbox"));
    EXPECT_EQ(contents(u"Two\\Inbox"), (std::set<std::string>{"Hello" + s9, "Hello" + s10, "Report" + s8b, "Projects/",
                                                              "Projects\\Plan" + s12b}));
    const std::string log = taskLog(1);
    EXPECT_NE(log.find("Import Email: Two\\Inbox\\Report"), std::string::npos) << log;
    EXPECT_NE(log.find("Delete Email: Two\\Inbox\\Old"), std::string::npos) << log;
    EXPECT_NE(log.find("Delete Directory: Two\\Inbox\\Stale"), std::string::npos) << log;
    // The result code alone could hide a single failed item, so the log is searched too.
    EXPECT_EQ(log.find("[Failed]"), std::string::npos) << log;
    ASSERT_EQ(row.results.size(), 1u);

    // The restore point undoes the run: deleted mail comes back, imported mail goes again.
    RestorePointList points;
    ASSERT_EQ(CRestorePoint::loadRestorePoint(points, 1), S_OK);
    ASSERT_EQ(points.size(), 1u);
    // Folders are not in this number: Projects was created and Stale deleted, yet the count stays
    // 5.
    EXPECT_EQ(points.front().fileCount(), 5u);  // 2 deleted, 3 imported messages
    journal.clear();
    // Gets the same task number as the run, together with the points loaded for it.
    ASSERT_EQ(mgr->startRestore(&restoreWindow, mailTask(1, SYNC_DIRECTION_1_TO_2, &row), points), S_OK);
    pumpUntil([&] { return journal.saw("restore", WM_SYNC_RESTORE_FINISHED); });
    EXPECT_EQ(journal.of("restore").back().wParam, 1u) << taskLog(1);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(contents(u"Two\\Inbox"), before);
    // The message that came back is the whole message.
    CMevro mevro;
    SyncItemList two;
    ASSERT_EQ(mevro.getItemList(u"Two\\Inbox\\Stale", two), S_OK);
    ASSERT_EQ(two.size(), 1u);
    std::string dump = tool({"dump", "Outlook", u8(two.front().entryId)});
    // contents() compares only paths and times, so the body is checked separately through the
    // tool's dump.
    EXPECT_NE(dump.find("1000001F \"Junk text\""), std::string::npos) << dump;
}

// The two Hello messages, sent at 10:00 and 11:00, count as different mail, so neither replaces
// the other and both stores end up with both.
TEST_F(MailTaskRun, BothWaysEachStoreEndsUpWithEveryMessage) {
    message("One\\Inbox", "Hello", k10);
    message("One\\Inbox", "Only one", k9);
    tool({"add-folder", "Outlook", "One\\Inbox\\Sub"});
    message("One\\Inbox\\Sub", "Deep", k9);
    message("Two\\Inbox", "Hello", "2024-03-01 11:00");
    message("Two\\Inbox", "Only two", k9);

    TestRow row("row", journal);
    sync(mailTask(2, SYNC_DIRECTION_BOTH, &row));
    EXPECT_EQ(runResult(), 1u) << taskLog(2);
    const std::set<std::string> expected = {"Hello" + s10,   "Hello@1709290800", "Only one" + s9,
                                            "Only two" + s9, "Sub/",             "Sub\\Deep" + s9};
    EXPECT_EQ(contents(u"One\\Inbox"), expected);
    EXPECT_EQ(contents(u"Two\\Inbox"), expected);
    // The same folders again: nothing left to do.
    sync(mailTask(2, SYNC_DIRECTION_BOTH, &row));
    ASSERT_EQ(row.results.size(), 2u);
    // Holds only if copies keep their subject and sent time; otherwise the second run would take
    // them for new mail and copy them again.
    EXPECT_EQ(row.results.back().itemsCompleted, 0u);
    EXPECT_EQ(contents(u"Two\\Inbox"), expected);
}

TEST_F(MailTaskRun, TheWholeMessageIsCopiedAndARestoreBringsItBackEqual) {
    // Local to the test body, so it is gone before TearDown calls cleanupMapiInstance.
    mailmsg::Service svc;
    const std::string file = home.home() + "/rich.msg";
    svc.writeFile(file, [&](mapi::IMessage* m) { mailmsg::fillRichMessage(svc, m); });
    const std::string source = tool({"import", "Outlook", "One\\Inbox", file});
    // The imported message, not the file, is the reference for everything below; the next block
    // shows that the two are equal.
    const mailmsg::Image want = mailmsg::capture(svc, svc.open<mapi::IMessage>(source).get());
    {
        // Declared before the message, so the message is released first and its storage after it.
        msgstore::ComPtr<mapi::IStorage> stg;
        msgstore::ComPtr<mapi::IMessage> original = svc.readFile(file, stg);
        ASSERT_TRUE(original);
        EXPECT_EQ(want.text(), mailmsg::capture(svc, original.get()).text());  // the import kept it all
        // Checked first because the next line indexes the second entry, which must itself hold one
        // embedded message.
        ASSERT_EQ(want.embedded.size(), 2u);
        ASSERT_TRUE(want.embedded[1] && want.embedded[1]->embedded.size() == 1 && want.embedded[1]->embedded[0]);
    }
    // Gives the entry id of the folder's single message, or an empty string when there is none.
    // Callers test for the empty string before they open the message.
    auto onlyMessageIn = [&](const std::u16string& folder) {
        CMevro mevro;
        SyncItemList items;
        EXPECT_EQ(mevro.getItemList(folder, items), S_OK);
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? std::string() : u8(items.front().entryId);
    };

    // The copy in the other store equals the source, property by property.
    TestRow row("row", journal);
    sync(mailTask(3, SYNC_DIRECTION_1_TO_2, &row));
    EXPECT_EQ(runResult(), 1u) << taskLog(3);
    std::string copy = onlyMessageIn(u"Two\\Inbox");
    ASSERT_FALSE(copy.empty());
    const mailmsg::Image copied = mailmsg::capture(svc, svc.open<mapi::IMessage>(copy).get());
    // The text form makes a difference readable in the test output; the comparison after it covers
    // the images themselves.
    EXPECT_EQ(copied.text(), want.text());
    EXPECT_TRUE(copied == want);

    // A task from an empty folder deletes the copy, keeping it in a restore point; the restore
    // brings it back equal.
    _DUVA_TASK_DATA emptying = mailTask(4, SYNC_DIRECTION_1_TO_2, &row);
    // The folder has no mail, so everything in Two\Inbox is redundant. Task number 4 keeps this
    // restore point apart from that of task 3.
    emptying.folder1 = u"One\\Sent Items";
    sync(emptying);
    EXPECT_EQ(runResult(), 1u) << taskLog(4);
    EXPECT_TRUE(contents(u"Two\\Inbox").empty());
    RestorePointList points;
    ASSERT_EQ(CRestorePoint::loadRestorePoint(points, 4), S_OK);
    ASSERT_EQ(points.size(), 1u);
    journal.clear();
    ASSERT_EQ(mgr->startRestore(&restoreWindow, emptying, points), S_OK);
    pumpUntil([&] { return journal.saw("restore", WM_SYNC_RESTORE_FINISHED); });
    EXPECT_EQ(journal.of("restore").back().wParam, 1u) << taskLog(4);
    // Looks the id up anew instead of reusing that of the deleted copy.
    std::string back = onlyMessageIn(u"Two\\Inbox");
    ASSERT_FALSE(back.empty());
    const mailmsg::Image restored = mailmsg::capture(svc, svc.open<mapi::IMessage>(back).get());
    EXPECT_EQ(restored.text(), want.text());
    EXPECT_TRUE(restored == want);
}
