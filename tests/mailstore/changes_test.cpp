// Changing real profiles: creating and deleting folders (with the retries), deleting messages,
// and message files out and back in.
#include <set>
#include <sstream>

#include "MapiFixture.h"
#include "common/ResultCodes.h"

using namespace mailtest;
using namespace mapi;

namespace {

// Creates a folder and frees the answer record.
HRESULT create(CMAPI& api, const std::u16string& parent, const std::u16string& name, std::uint32_t kind,
               std::u16string* entryId = nullptr) {
    // Starts null, so the check after the call shows that createSubFolder itself supplied the
    // record.
    _DUVA_EMAIL_ITEM* item = nullptr;
    HRESULT hr = api.createSubFolder(parent, name, kind, item);
    EXPECT_TRUE(item);  // the caller owns a record also on failure
    // The id is copied out here because releaseItem below frees the record that holds it.
    if (item && entryId) *entryId = item->entryId;
    if (item && SUCCEEDED(hr)) {
        // The path carries the name as the caller spelled it: reopening "Plain" as "plain" must
        // answer with "Personal\Inbox\plain".
        EXPECT_EQ(item->folderPath, parent + u"\\" + name);
        EXPECT_EQ(item->kind, static_cast<MAIL_FOLDER_KIND>(kind));
        EXPECT_TRUE(item->object && item->parentFolder);
    }
    api.releaseItem(item);
    EXPECT_EQ(item, nullptr);
    return hr;
}

// Lists the parent afresh, so the kind comes from the store and not from the record that create()
// got. The path is matched with exact case, -1 means it was not listed, and the kind is copied
// before Listing frees the records.
MAIL_FOLDER_KIND kindOf(CMAPI& api, const std::u16string& parent, const std::string& path) {
    Listing l(api);
    EXPECT_EQ(api.getSubFolderList(parent, l.list), S_OK);
    const _DUVA_EMAIL_ITEM* f = find(l.list, path);
    return f ? f->kind : -1;
}

// The dump lines of a message that a copy must keep (recipients' and attachments' included).
std::set<std::string> keptLines(const std::string& dump) {
    static const char* tags[] = {"0037001F", "1000001F", "0C1A001F", "0C1F001F", "0C1E001F", "00390040",
                                 "3001001F", "3003001F", "0C150003", "3707001F", "0E200003"};
    // A set drops the order of the lines and counts equal ones once, so two dumps compare by
    // content only.
    std::set<std::string> out;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        // Indentation is skipped just for matching the tag. The line goes in with its indent, so a
        // property that moved to another nesting level shows up as a difference.
        std::string trimmed = line.substr(line.find_first_not_of(' '));
        for (const char* t : tags)
            if (trimmed.rfind(t, 0) == 0) out.insert(line);
    }
    return out;
}

} // namespace

TEST_F(MapiTest, CreatingFoldersOfAKindAndOpeningExistingOnes) {
    personalStore();
    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    std::u16string formsId, plainId, againId;
    ASSERT_EQ(create(api, u"Personal\\Inbox", u"Forms", MAIL_KIND_INFOPATH_FORMS, &formsId), S_OK);
    ASSERT_EQ(create(api, u"Personal\\Inbox", u"Plain", MAIL_KIND_OTHER, &plainId), S_OK);
    EXPECT_EQ(kindOf(api, u"Personal\\Inbox", "Personal\\Inbox\\Forms"), MAIL_KIND_INFOPATH_FORMS);
    EXPECT_EQ(kindOf(api, u"Personal\\Inbox", "Personal\\Inbox\\Plain"), MAIL_KIND_OTHER);
    // The same name again opens the folder and sets the new kind's class.
    ASSERT_EQ(create(api, u"Personal\\Inbox", u"plain", MAIL_KIND_CALENDAR, &againId), S_OK);
    // Names match without regard to case, so no second folder appears. The listing below still
    // shows the first spelling, "Plain", now with the calendar kind.
    EXPECT_EQ(againId, plainId);
    EXPECT_EQ(kindOf(api, u"Personal\\Inbox", "Personal\\Inbox\\Plain"), MAIL_KIND_CALENDAR);

    // A missing parent is not created along the way.
    EXPECT_EQ(create(api, u"Personal\\Nope", u"X", MAIL_KIND_MAIL_FOLDER), E_FAIL);
    // Initialization belongs to the object: this one fails although api is initialized in the same
    // test.
    CMAPI unbound;
    EXPECT_EQ(create(unbound, u"Personal\\Inbox", u"X", MAIL_KIND_MAIL_FOLDER), E_FAIL);
}

TEST_F(MapiTest, DeletingFoldersOnlyWhenEmpty) {
    personalStore();
    env.tool({"add-folder", "Outlook", "Personal\\Inbox\\Empty"});
    env.tool({"add-folder", "Outlook", "Personal\\Inbox\\Full"});
    env.tool({"add-message", "Outlook", "Personal\\Inbox\\Full", "--subject", "x"});
    env.tool({"add-folder", "Outlook", "Personal\\Inbox\\Parent"});
    env.tool({"add-folder", "Outlook", "Personal\\Inbox\\Parent\\Child"});
    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    EXPECT_EQ(api.deleteSubFolder(u"Personal\\inbox\\empty"), S_OK);
    EXPECT_EQ(api.IsFolderExist(u"Personal\\Inbox\\Empty"), 0);
    // A delete never takes content along, and messages and sub-folders are each reported with a
    // code of their own.
    EXPECT_EQ(api.deleteSubFolder(u"Personal\\Inbox\\Full"), MAPI_E_HAS_MESSAGES);
    EXPECT_EQ(api.deleteSubFolder(u"Personal\\Inbox\\Parent"), MAPI_E_HAS_FOLDERS);
    EXPECT_EQ(api.IsFolderExist(u"Personal\\Inbox\\Full"), 1);
    EXPECT_EQ(api.IsFolderExist(u"Personal\\Inbox\\Parent\\Child"), 1);
    EXPECT_EQ(api.deleteSubFolder(u"Personal\\Inbox\\Gone"), E_FAIL);
}

TEST_F(MapiTest, AFolderDeleteIsRetriedTwentyTimesWithALogLineEach) {
    personalStore();
    env.tool({"add-folder", "Outlook", "Personal\\Inbox\\Soon"});
    env.tool({"add-folder", "Outlook", "Personal\\Inbox\\Never"});
    // The pause is static, shared by all CMAPI objects, so a short one keeps the retries quick and
    // line order matters: it is set before the deletes and put back to 500 at the end for later
    // tests.
    CMAPI::setDeleteRetryPause(1);
    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    // The text says 500ms whatever pause is set. The brackets keep a search for retry 2 from
    // matching retry 20.
    auto retryLine = [](int n) { return "Delete Email Folder Failed. Retry: [" + std::to_string(n) + "]x500ms"; };

    env.fault(FaultKind::DeleteFolder, 0, 3);
    EXPECT_EQ(api.deleteSubFolder(u"Personal\\Inbox\\Soon"), S_OK);
    EXPECT_EQ(api.IsFolderExist(u"Personal\\Inbox\\Soon"), 0);
    std::string log = env.debugLog();
    for (int n = 1; n <= 3; ++n) EXPECT_NE(log.find(retryLine(n)), std::string::npos) << n;
    EXPECT_EQ(log.find(retryLine(4)), std::string::npos);
    EXPECT_NE(log.find("[INF]"), std::string::npos);

    // 25 failures outlast the twenty retries, so the error reaches the caller and the folder
    // stays. Faults not used up are cleared when MailEnv is destroyed.
    env.fault(FaultKind::DeleteFolder, 0, 25);
    EXPECT_EQ(api.deleteSubFolder(u"Personal\\Inbox\\Never"), MAPI_E_EXTENDED_ERROR);
    EXPECT_EQ(api.IsFolderExist(u"Personal\\Inbox\\Never"), 1);
    log = env.debugLog();
    EXPECT_NE(log.find(retryLine(20)), std::string::npos);
    EXPECT_EQ(log.find(retryLine(21)), std::string::npos);
    CMAPI::setDeleteRetryPause(500);
}

TEST_F(MapiTest, DeletingMessagesByTheirHexEntryId) {
    personalStore();
    std::string id = env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "x"});
    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    EXPECT_EQ(api.deleteMessages(u"Personal\\Nope", u16(id)), E_FAIL);
    // The message must survive this call, because the next line deletes it from its real folder.
    EXPECT_EQ(api.deleteMessages(u"Personal\\Drafts", u16(id)), E_FILE_NOT_FOUND);  // not in that folder
    EXPECT_EQ(api.deleteMessages(u"Personal\\Inbox", u16(id)), S_OK);
    EXPECT_EQ(api.deleteMessages(u"Personal\\Inbox", u16(id)), E_FILE_NOT_FOUND);
    Listing l(api);
    ASSERT_EQ(api.getSubMailList(u"Personal\\Inbox", l.list), S_OK);
    EXPECT_TRUE(l.list.empty());

    // Entry ids come over the wire: anything but pairs of hex digits is refused, quietly.
    testing::internal::CaptureStdout();
    // "ABC" has an odd length, and "00AB0G" goes wrong only in its last digit, so the whole id has
    // to be checked and not just its start.
    for (const char16_t* bad : {u"zz", u"ABC", u"", u"00AB0G"})
        EXPECT_EQ(api.deleteMessages(u"Personal\\Inbox", bad), E_INVALIDARG) << u8(bad);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MapiTest, AMessageFileCarriesTheWholeMessage) {
    personalStore();
    // The user comes first because the tool's output for it is handed to --from-user below.
    std::string user = env.tool({"add-user", "Outlook", "Eve", "/o=Org/cn=eve", "--smtp", "eve@example.org"});
    testenv::writeText(env.home() + "/notes.txt", "attached text");
    std::string id = env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "Plan", "--body",
                               "Line one\r\nLine two", "--from-user", user, "--to", "Bob <bob@example.org>", "--cc",
                               "Carol <carol@example.org>", "--sent", "2024-03-01 09:30", "--attach",
                               env.home() + "/notes.txt"});
    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    const std::u16string file = u16(env.home() + "/plan.msg");
    // An export must replace a file that already stands at the target path.
    testenv::writeText(env.home() + "/plan.msg", "an older file");
    ASSERT_EQ(api.exportToMSG(u16(id), file, u"Personal\\Inbox"), S_OK);
    std::vector<std::uint8_t> bytes = testenv::readBytes(env.home() + "/plan.msg");
    ASSERT_GT(bytes.size(), 512u);
    EXPECT_EQ(testenv::readBytes(env.home() + "/plan.msg").size() % 4096, 0u);  // 4096-byte sectors

    char16_t* newId = nullptr;
    ASSERT_EQ(api.ImportMSG(u"Personal\\Drafts", file, newId), S_OK);
    ASSERT_TRUE(newId);
    // The caller owns the returned string, so it is copied before destoryKVString frees it.
    const std::string imported = u8(newId);
    api.destoryKVString(newId);
    // 56 hex digits are 28 bytes, the least length from which MailEnv::objectNumber can read a
    // number.
    EXPECT_EQ(imported.size(), 56u);
    EXPECT_NE(imported, id);

    const std::set<std::string> before = keptLines(env.tool({"dump", "Outlook", id}));
    const std::set<std::string> after = keptLines(env.tool({"dump", "Outlook", imported}));
    // Guards against two empty sets passing as equal. Eleven tags can give twelve or more lines
    // because recipients and attachments repeat some of them.
    EXPECT_GE(before.size(), 12u);
    EXPECT_EQ(after, before);
    Listing drafts(api);
    ASSERT_EQ(api.getSubMailList(u"Personal\\Drafts", drafts.list), S_OK);
    ASSERT_EQ(drafts.list.size(), 1u);
    EXPECT_EQ(u8(drafts.list.front()->entryId), imported);
    EXPECT_EQ(drafts.list.front()->senderAddress, u"eve@example.org");
    // The --sent text is taken as UTC: 09:30 on that day is 1709285400 Unix seconds, plus
    // 11644473600 gives 13353759000, times 10000000 gives the ticks.
    EXPECT_EQ(drafts.list.front()->time.ticks(), fileTime(2024, 3, 1, 9, 30));

    EXPECT_EQ(api.exportToMSG(u"", file, u"Personal\\Inbox"), E_FAIL);
    // The same mismatch of id and folder gives E_FILE_NOT_FOUND from deleteMessages, so the two
    // calls cannot share one check for it.
    EXPECT_EQ(api.exportToMSG(u16(imported), file, u"Personal\\Inbox"), E_INVALIDARG);  // not in that folder
    EXPECT_EQ(api.exportToMSG(u16(id), file, u"Personal\\Nope"), E_FAIL);
    char16_t* none = nullptr;
    // A missing folder has its own code here, unlike the E_FAIL of the export above. The output
    // stays null on failure, so there is nothing to free.
    EXPECT_EQ(api.ImportMSG(u"Personal\\Nope", file, none), E_PATH_NOT_FOUND);
    EXPECT_FALSE(none);
    // Only failure is required for a missing file, with no particular code.
    EXPECT_TRUE(FAILED(api.ImportMSG(u"Personal\\Drafts", u16(env.home() + "/missing.msg"), none)));
    EXPECT_FALSE(none);
}
