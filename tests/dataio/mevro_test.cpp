// The local mail access over real profiles: listing order and paths, browsing, changes,
// message files, backups into a restore point, and the installed-mail test.
#include <set>
#include <sys/stat.h>

#include "common/ResultCodes.h"
#include "dataio/Mevro.h"
#include "fileaccess/FileAccess.h"
#include "mailstore/Mapi.h"
#include "mailstore/MailTestEnv.h"

using namespace mailtest;

namespace {

// Lists the top level only; children are left out, so the tests check nested lists by a call of
// their own.
std::vector<std::string> relatives(const SyncItemList& items) {
    std::vector<std::string> out;
    for (const _DUVA_SYNC_ITEM& i : items) out.push_back(u8(i.relativePath));
    return out;
}

const _DUVA_SYNC_ITEM* byEntryId(const SyncItemList& items, const std::string& id) {
    for (const _DUVA_SYNC_ITEM& i : items) {
        if (u8(i.entryId) == id) return &i;
        if (const _DUVA_SYNC_ITEM* c = byEntryId(i.children, id)) return c;
    }
    return nullptr;
}

// Gives each test a fresh mail environment with one profile and one store. Both have to exist
// before a test builds its CMevro, whose constructor throws when there is no profile.
class MevroTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.tool({"create-profile", "Outlook"});
        env.tool({"create-store", "Outlook", "Mailbox"});
    }
    // Runs after the test's own CMevro is gone but while env still exists, so the shared MAPI
    // instance is closed before its profile goes away and the next test starts without it.
    void TearDown() override {
        CMAPI last;
        last.cleanupMapiInstance();
    }

    // The first callback names the client's root and the second the server's; the last argument of
    // backupItem picks between them, 0 for the first and 1 for the second. Both callbacks hold
    // this, so the result must not outlive the fixture.
    RestoreRoots roots() {
        return RestoreRoots{[this](std::u16string& p) {
                                p = u16(env.home() + "/client-restore");
                                return S_OK;
                            },
                            [this](std::u16string& p) {
                                p = u16(env.home() + "/server-restore");
                                return S_OK;
                            }};
    }

    MailEnv env;
};

} // namespace

TEST_F(MevroTest, ListingGivesMailPathsInTheMailOrder) {
    // The 09:00 message is added before the 10:00 one, so a listing that merely kept the order of
    // creation would fail the check on equal names below.
    std::string h9 = env.tool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Hello", "--sent",
                               "2024-03-01 09:00", "--from", "Ann <ann@example.org>"});
    std::string h10 = env.tool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Hello", "--sent",
                                "2024-03-01 10:00"});
    env.tool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "apple"});
    env.tool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Sub"});
    env.tool({"add-folder", "Outlook", "Mailbox\\Inbox\\sub", "--class", "IPF.Note"});
    env.tool({"add-message", "Outlook", "Mailbox\\Inbox\\sub", "--subject", "Inner"});

    CMevro mevro(roots());
    EXPECT_EQ(mevro.pathSeparator(), u'\\');
    SyncItemList items;
    ASSERT_EQ(mevro.getItemList(u"Mailbox\\Inbox", items), S_OK);
    // a to z folded; a message before a folder of the same name; the later Hello first.
    ASSERT_EQ(relatives(items), (std::vector<std::string>{"apple", "Hello", "Hello", "Sub", "sub"}));
    auto it = items.begin();
    ++it;
    // Both Hello items have the same path, so only the entry id can tell which came first.
    EXPECT_EQ(u8(it->entryId), h10);
    EXPECT_EQ(u8(it->fullPath), "Mailbox\\Inbox\\Hello");
    ++it;
    EXPECT_EQ(u8(it->entryId), h9);
    EXPECT_EQ(it->kind, 0);
    EXPECT_EQ(it->name, u"Hello");
    EXPECT_EQ(it->time.ticks(), fileTime(2024, 3, 1, 9, 0));
    EXPECT_EQ(it->senderName, u"Ann");
    EXPECT_EQ(it->senderAddress, u"ann@example.org");
    EXPECT_GT(it->size, 0u);
    EXPECT_EQ(it->attributes, 0u);
    const _DUVA_SYNC_ITEM& sub = items.back();
    EXPECT_EQ(sub.kind, 6);
    EXPECT_EQ(u8(sub.fullPath), "Mailbox\\Inbox\\sub");
    // A folder has no sent time and carries the default one instead.
    EXPECT_EQ(sub.time, defaultFileTime());
    // Relative paths count from the folder that was listed, Inbox, and not from the direct parent,
    // hence "sub\\Inner" even inside the children of sub.
    ASSERT_EQ(relatives(sub.children), std::vector<std::string>{"sub\\Inner"});
    EXPECT_EQ(u8(sub.children.front().fullPath), "Mailbox\\Inbox\\sub\\Inner");

    SyncItemList none;
    EXPECT_EQ(mevro.getItemList(u"Mailbox\\Missing", none), E_FAIL);
}

TEST_F(MevroTest, BrowsingStoresAndFolders) {
    env.tool({"create-store", "Outlook", "archive"});
    env.tool({"add-folder", "Outlook", "Mailbox\\Inbox\\b"});
    env.tool({"add-folder", "Outlook", "Mailbox\\Inbox\\A", "--class", "IPF.Contact"});
    env.tool({"add-folder", "Outlook", "Mailbox\\Inbox\\A\\deeper"});
    CMevro mevro(roots());
    FolderItemList stores;
    // An empty path asks for the stores themselves, each with its top folders already filled in as
    // children.
    ASSERT_EQ(mevro.getSubFolders(u"", stores), S_OK);
    ASSERT_EQ(stores.size(), 2u);
    // The order ignores case here too: by plain code units "M" (77) would come before "a" (97).
    EXPECT_EQ(stores.front().name, u"archive");
    EXPECT_EQ(stores.back().name, u"Mailbox");
    EXPECT_EQ(stores.back().folderKind, 6);
    std::vector<std::u16string> top;
    for (const _DUVA_FOLDER_ITEM& f : stores.back().children) top.push_back(f.name);
    EXPECT_EQ(top, (std::vector<std::u16string>{u"Calendar", u"Contacts", u"Deleted Items", u"Drafts", u"Inbox",
                                                u"Journal", u"Notes", u"Outbox", u"Sent Items", u"Tasks"}));
    FolderItemList subs;
    ASSERT_EQ(mevro.getSubFolders(u"Mailbox\\Inbox", subs), S_OK);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs.front().name, u"A");
    // The kind follows the folder's class: IPF.Contact gives 9, while b, added without a class,
    // gives 7 below.
    EXPECT_EQ(subs.front().folderKind, 9);
    // Set because of A\\deeper, which the listing of Inbox itself does not count among its two
    // entries.
    EXPECT_EQ(subs.front().hasSubFolders, 1);
    EXPECT_EQ(subs.back().name, u"b");
    EXPECT_EQ(subs.back().folderKind, 7);
    FolderItemList missing;
    EXPECT_EQ(mevro.getSubFolders(u"Mailbox\\Nope", missing), E_FAIL);
}

TEST_F(MevroTest, ChangesThroughItems) {
    std::string id = env.tool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Bye"});
    CMevro mevro(roots());
    _DUVA_SYNC_ITEM folder;
    // The kind given here must come back as folderKind from the listing below, which shows that it
    // was stored with the folder.
    folder.kind = 12;
    folder.fullPath = u"Mailbox\\Inbox\\Todo";
    ASSERT_EQ(mevro.createFolder(folder), S_OK);
    std::int32_t exists = 0;
    // Asked in lower case on purpose: the folder is found whatever the case of its path.
    ASSERT_EQ(mevro.checkFolderExist(u"mailbox\\inbox\\todo", exists), S_OK);
    EXPECT_EQ(exists, 1);
    FolderItemList subs;
    ASSERT_EQ(mevro.getSubFolders(u"Mailbox\\Inbox", subs), S_OK);
    EXPECT_EQ(subs.front().folderKind, 12);
    ASSERT_EQ(mevro.deleteFolder(folder), S_OK);
    // A folder that is not there is an answer and not an error: the call still gives S_OK and sets
    // exists to 0.
    ASSERT_EQ(mevro.checkFolderExist(u"Mailbox\\Inbox\\Todo", exists), S_OK);
    EXPECT_EQ(exists, 0);

    _DUVA_SYNC_ITEM message;
    message.fullPath = u"Mailbox\\Inbox\\Bye";
    message.entryId = u16(id);
    ASSERT_EQ(mevro.deleteItem(message), S_OK);
    // The same item again: its message is gone, so the second call must report that instead of
    // succeeding quietly.
    EXPECT_EQ(mevro.deleteItem(message), E_FILE_NOT_FOUND);
}

TEST_F(MevroTest, MessagesGoOutAndInThroughMessageFiles) {
    env.tool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Report", "--sent", "2024-05-05 12:00",
              "--body", "numbers"});
    CMevro mevro(roots());
    SyncItemList items;
    ASSERT_EQ(mevro.getItemList(u"Mailbox\\Inbox", items), S_OK);
    ASSERT_EQ(items.size(), 1u);
    const std::u16string base = u16(env.home() + "/out/report");
    testenv::makeDirs(env.home() + "/out");
    // The base is passed without an extension; exportMSG adds ".msg" itself. Importing, further
    // down, needs the full file name.
    ASSERT_EQ(mevro.exportMSG(items.front(), base), S_OK);
    EXPECT_TRUE(testenv::exists(env.home() + "/out/report.msg"));

    std::u16string entryId;
    // An empty file name is refused and must leave the entry id empty, so a caller cannot take it
    // for a new message.
    EXPECT_EQ(mevro.importMSG(u"Mailbox\\Drafts\\Report", u"", entryId), E_POINTER);
    EXPECT_TRUE(entryId.empty());
    // The mail path names the target folder and then the message, so this lands in Drafts; the new
    // entry id must be the one the listing shows.
    ASSERT_EQ(mevro.importMSG(u"Mailbox\\Drafts\\Report", base + u".msg", entryId), S_OK);
    SyncItemList drafts;
    ASSERT_EQ(mevro.getItemList(u"Mailbox\\Drafts", drafts), S_OK);
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts.front().entryId, entryId);
    EXPECT_EQ(drafts.front().name, u"Report");
    // The sent time has to survive the trip out to the file and back in.
    EXPECT_EQ(drafts.front().time.ticks(), fileTime(2024, 5, 5, 12, 0));
    EXPECT_EQ(mevro.importMSG(u"Mailbox\\Nope\\Report", base + u".msg", entryId), E_PATH_NOT_FOUND);
}

TEST_F(MevroTest, BackupsAreFilesOfTheirOwnWithTheirRealSize) {
    env.tool({"add-folder", "Outlook", "Mailbox\\Inbox\\Sub"});
    // A mail folder may really be called "..", and the listing has to keep that as a plain name.
    // Only the backup must stop it from acting as a step up on disk.
    env.tool({"add-folder", "Outlook", "Mailbox\\Inbox\\Sub\\.."});
    env.tool({"add-message", "Outlook", "Mailbox\\Inbox\\Sub", "--subject", "Hello", "--sent", "2024-03-01 10:00",
              "--body", std::string(3000, 'x')});
    env.tool({"add-message", "Outlook", "Mailbox\\Inbox\\Sub\\..", "--subject", "up"});
    CMevro mevro(roots());
    SyncItemList items;
    ASSERT_EQ(mevro.getItemList(u"Mailbox\\Inbox", items), S_OK);
    ASSERT_EQ(items.size(), 1u);
    const _DUVA_SYNC_ITEM& sub = items.front();
    ASSERT_EQ(sub.children.size(), 2u);
    const _DUVA_SYNC_ITEM& hello = sub.children.back();  // "." sorts before "H"
    ASSERT_EQ(u8(hello.relativePath), "Sub\\Hello");

    // Many backups of one message within the same milliseconds: a file each.
    const std::string folder = env.home() + "/client-restore/P/Sub";
    std::set<std::u16string> saved;
    // Each round asks for the same message, so the saved name has to differ by something other
    // than the message's name or time.
    for (int i = 0; i < 20; ++i) {
        _DUVA_BACKUP_INFO info;
        ASSERT_EQ(mevro.backupItem(hello, u"P", info, 0), S_OK);
        const std::string path = u8(info.savedPath);
        EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - 4), ".msg");
        // Everything before ".msg" must be digits or dashes. With a file name like "12-3.msg", 8
        // characters long, the first other character is the dot at 4, and the right side also
        // gives 8 - 4, as the 5 takes off the slash and the extension.
        EXPECT_EQ(path.substr(folder.size() + 1).find_first_not_of("0123456789-"), path.size() - folder.size() - 5);
        ASSERT_TRUE(testenv::exists(path));
        EXPECT_EQ(info.size, testenv::readBytes(path).size());
        // The body alone has 3000 characters, so a size at or below that would mean the message
        // was not written in full.
        EXPECT_GT(info.size, 3000u);
        KVFILETIME written;
        CFileAccess files;
        ASSERT_EQ(files.getLastWriteTime(info.savedPath, written), S_OK);
        // The backup file takes the message's own time and not the moment of the backup.
        EXPECT_EQ(written, hello.time);
        saved.insert(info.savedPath);
    }
    EXPECT_EQ(saved.size(), 20u);

    // A folder named ".." stays inside the restore point; the server's root on request.
    const _DUVA_SYNC_ITEM& dots = sub.children.front();
    ASSERT_EQ(u8(dots.relativePath), "Sub\\..");
    _DUVA_BACKUP_INFO folderInfo;
    ASSERT_EQ(mevro.backupItem(dots, u"P", folderInfo, 1), S_OK);
    // The dot is 2E in hex, so ".." becomes "%2E%2E", an ordinary folder name below Sub.
    EXPECT_EQ(u8(folderInfo.savedPath), env.home() + "/server-restore/P/Sub/%2E%2E");
    EXPECT_TRUE(testenv::exists(env.home() + "/server-restore/P/Sub/%2E%2E"));
    _DUVA_BACKUP_INFO up;
    ASSERT_EQ(mevro.backupItem(dots.children.front(), u"P", up, 0), S_OK);
    EXPECT_EQ(u8(up.savedPath).rfind(env.home() + "/client-restore/P/Sub/%2E%2E/", 0), 0u);

    _DUVA_BACKUP_INFO refused;
    // The restore point's name is checked as well: one that leads out of the root is refused
    // outright.
    EXPECT_EQ(mevro.backupItem(hello, u"../P", refused, 0), E_INVALIDARG);
}

TEST_F(MevroTest, NoMailMeansNoMailAccess) {
    // Closes any instance still open, so that the constructor below has to look for a profile anew
    // in the empty environment.
    CMAPI cleanup;
    cleanup.cleanupMapiInstance();
    MailEnv empty;  // no profile here
    // The constructor reports failure by throwing a bare HRESULT, so the handler catches that type
    // and not a standard exception.
    try {
        CMevro mevro;
        ADD_FAILURE() << "built without a profile";
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, E_FAIL);
    }
}

// Success is remembered for the whole process, so both failing setups have to come before the
// first success. No fixture is used, since its SetUp would already create a profile.
TEST(MevroInstalled, NeedsTheInstalledClientAndADefaultProfile) {
    // Starts at 7 so that the 0 expected after a failed call must have been written by it.
    std::int32_t installed = 7;
    {
        MailEnv env;  // installed, no profile
        env.tool({"install"});
        EXPECT_TRUE(FAILED(CMevro::beOutlookInstalled(installed)));
        EXPECT_EQ(installed, 0);
        // Cleaned up inside the block, while this environment still exists and before the second
        // one is built.
        CMAPI cleanup;
        cleanup.cleanupMapiInstance();
    }
    MailEnv env;  // a profile, not installed
    env.tool({"create-profile", "Outlook"});
    EXPECT_EQ(CMevro::beOutlookInstalled(installed), E_FAIL);
    EXPECT_EQ(installed, 0);
    EXPECT_EQ(CMevro::beOutlookInstalled(installed), E_FAIL);  // asked again, not remembered
    env.tool({"install"});
    EXPECT_EQ(CMevro::beOutlookInstalled(installed), S_OK);
    EXPECT_EQ(installed, 1);
    // Once found, found for the rest of the process.
    testenv::removeTree(env.home() + "/mail/components");
    // Set back to 0 so that the 1 checked below comes from the remembered answer and not from the
    // call before.
    installed = 0;
    EXPECT_EQ(CMevro::beOutlookInstalled(installed), S_OK);
    EXPECT_EQ(installed, 1);
    CMAPI cleanup;
    cleanup.cleanupMapiInstance();
}
