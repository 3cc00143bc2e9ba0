// Listing real profiles: stores with their folders and kinds, sub-folders, the sync listing of
// messages with senders and times, and what the listings do with what they cannot read.
#include "MapiFixture.h"

using namespace mailtest;
using namespace mapi;

// Fills a real profile through the env tool, reads it back through a CMAPI object and checks the
// records that come out. The profile is set up before initializeMail, because stores are read once
// per session and a later change could go unseen. Browsing calls return folders, while
// getSubMailList walks a folder with its messages and everything below it. The later tests inject
// counted faults to pin down which listings skip an unreadable item, which fail as a whole and how
// long a busy table is waited for.
TEST_F(MapiTest, StoresWithTheirTopLevelFoldersAndKinds) {
    personalStore();
    env.tool({"create-store", "Outlook", "Archive"});
    env.tool({"create-store", "Outlook", "Bare", "--bare"});        // receives no mail: never listed
    env.tool({"create-store", "Outlook", "Odd\\Name"});             // cannot be a path component
    env.tool({"add-folder", "Outlook", "Personal\\Inbox\\A"});
    env.tool({"add-folder", "Outlook", "Personal\\Forms", "--class", "IPF.Note.InfoPathForm"});
    env.tool({"add-folder", "Outlook", "Personal\\Plain"});
    env.tool({"add-folder", "Outlook", "Personal\\Sticky", "--class", "IPF.StickyNote"});
    env.tool({"add-folder", "Outlook", "Personal\\Dates", "--class", "IPF.Appointment"});
    env.tool({"add-folder", "Outlook", "Personal\\Todo", "--class", "IPF.Task.Special"});

    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    Listing boxes(api);
    // With 1 the records keep their MAPI objects open, which the object checks below rely on. The
    // end of this test passes 0 and gets children without them.
    ASSERT_EQ(api.getAllOfBoxes(boxes.list, 1), S_OK);
    // The comparison is ordered: Personal has to come first, and front() is used as Personal
    // further down.
    ASSERT_EQ(paths(boxes.list), (std::vector<std::string>{"Personal", "Archive"}));
    for (const _DUVA_EMAIL_ITEM* store : boxes.list) {
        EXPECT_EQ(store->kind, MAIL_KIND_MAIL_FOLDER);
        // A store is the root of its paths, so its folderPath is its bare name. It has no entry id
        // in its record and is found by path alone.
        EXPECT_EQ(store->name, store->folderPath);
        EXPECT_TRUE(store->entryId.empty());
        EXPECT_TRUE(store->object);
        EXPECT_EQ(store->time, defaultFileTime());
    }
    // The special folders by their ids (the Inbox's class says "Note", its kind says Inbox),
    // the others by their container class.
    const std::map<std::string, MAIL_FOLDER_KIND> kinds = {
        {"Inbox", 2},    {"Outbox", 3},    {"Sent Items", 4}, {"Deleted Items", 5}, {"Calendar", 8},
        {"Contacts", 9}, {"Journal", 10},  {"Notes", 11},     {"Tasks", 12},        {"Drafts", 6},
        {"Forms", 13},   {"Plain", 7},     {"Sticky", 11},    {"Dates", 8},         {"Todo", 12}};
    const _DUVA_EMAIL_ITEM* personal = boxes.list.front();
    // Ten folders come with the store and five are added above, so 15 are expected; Inbox\A is one
    // level too deep to count. The loop looks up expected names only, so this size check is what
    // catches an extra folder.
    ASSERT_EQ(personal->children.size(), kinds.size());
    for (const auto& [name, kind] : kinds) {
        SCOPED_TRACE(name);
        const _DUVA_EMAIL_ITEM* f = find(boxes.list, "Personal\\" + name);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->kind, kind);
        EXPECT_EQ(u8(f->name), name);
        EXPECT_EQ(f->hasSubFolders, name == "Inbox" ? 1 : 0);
        EXPECT_TRUE(f->object && f->parentFolder);
        // 56 hex digits are 28 bytes. The first eight digits are the four flag bytes that open a
        // MAPI entry id. Digits must be upper case, since ids are compared as text elsewhere.
        EXPECT_EQ(f->entryId.size(), 56u);
        EXPECT_EQ(f->entryId.substr(0, 8), u"00000000");
        EXPECT_EQ(f->entryId.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos);
    }
    // The table is loaded again for the second store.
    const _DUVA_EMAIL_ITEM* archiveInbox = find(boxes.list, "Archive\\Inbox");
    ASSERT_TRUE(archiveInbox);
    EXPECT_EQ(archiveInbox->kind, MAIL_KIND_INBOX);
    EXPECT_NE(archiveInbox->entryId, find(boxes.list, "Personal\\Inbox")->entryId);
    // A store left out for its name must leave a trace in the log, or its absence could not be
    // explained.
    EXPECT_NE(env.debugLog().find("Odd\\Name"), std::string::npos) << env.debugLog();

    Listing closed(api);
    // The store name matches without regard to case, yet the record carries the store's own
    // spelling, "Archive".
    ASSERT_EQ(api.getMsgStoreFolderList(u"archive", closed.list, 0), S_OK);
    ASSERT_EQ(paths(closed.list), std::vector<std::string>{"Archive"});
    for (const _DUVA_EMAIL_ITEM* f : closed.list.front()->children) EXPECT_FALSE(f->object || f->parentFolder);
}

TEST_F(MapiTest, SubFoldersOfAFolderAndPathsThatDoNotResolve) {
    personalStore();
    std::string idA = env.tool({"add-folder", "Outlook", "Personal\\Inbox\\A"});
    std::string idB = env.tool({"add-folder", "Outlook", "Personal\\Inbox\\B", "--class", "IPF.Note"});
    env.tool({"add-folder", "Outlook", "Personal\\Inbox\\B\\C"});

    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    Listing subs(api);
    ASSERT_EQ(api.getSubFolderList(u"personal\\INBOX", subs.list), S_OK);
    // Paths are built from the caller's text, not from the stored names: "personal\INBOX" plus
    // "\A". Code that compares these paths has to allow for the caller's case.
    ASSERT_EQ(paths(subs.list), (std::vector<std::string>{"personal\\INBOX\\A", "personal\\INBOX\\B"}));
    const _DUVA_EMAIL_ITEM* a = subs.list.front();
    const _DUVA_EMAIL_ITEM* b = subs.list.back();
    EXPECT_EQ(u8(a->entryId), idA);
    EXPECT_EQ(u8(b->entryId), idB);
    // A was created without a container class and so falls to the "other" kind; IPF.Note makes B a
    // mail folder.
    EXPECT_EQ(a->kind, MAIL_KIND_OTHER);
    EXPECT_EQ(b->kind, MAIL_KIND_MAIL_FOLDER);
    EXPECT_EQ(a->hasSubFolders, 0);
    EXPECT_EQ(b->hasSubFolders, 1);
    EXPECT_FALSE(a->object || a->parentFolder);

    struct Case {
        const char16_t* path;
        int exists;
    } cases[] = {{u"Personal", 1},          {u"Personal\\Inbox\\B\\c", 1}, {u"Personal\\Nope\\B", 0},
                 {u"Personal\\Inbox\\A\\C", 0}, {u"Personal\\Inbox\\Z", 0},   {u"Nobody\\Inbox", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.path));
        // Each component is looked up beneath the one before it: C exists under B, so Inbox\A\C
        // gives 0. A missing middle part, as in Personal\Nope\B, fails too, even though a B exists
        // elsewhere.
        EXPECT_EQ(api.IsFolderExist(c.path), c.exists);
        Listing l(api);
        // Inbox\B\c has no sub-folders and still gives S_OK with nothing listed; E_FAIL is kept
        // for a path that does not resolve.
        EXPECT_EQ(api.getSubFolderList(c.path, l.list), c.exists ? S_OK : E_FAIL);
    }
}

TEST_F(MapiTest, SyncListingGivesMessagesThenSubFoldersWithTheirContent) {
    personalStore();
    // Two messages share the subject "Hello" and therefore the same path, so only their entry ids
    // tell them apart later.
    std::string hello9 = env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "Hello", "--sent",
                                   "2024-03-01 09:00", "--body", "first"});
    std::string hello10 = env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "Hello", "--sent",
                                    "2024-03-01 10:00", "--received", "2024-03-01 10:05"});
    env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "Received only", "--received",
              "2024-03-02 08:30"});
    env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "No time"});
    env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "Plan\\B"});
    std::string sub = env.tool({"add-folder", "Outlook", "Personal\\Inbox\\Sub", "--class", "IPF.Note"});
    env.tool({"add-message", "Outlook", "Personal\\Inbox\\Sub", "--subject", "Inner"});
    env.tool({"add-folder", "Outlook", "Personal\\Inbox\\Sub\\Deep"});
    env.tool({"add-message", "Outlook", "Personal\\Inbox\\Sub\\Deep", "--subject", "Deeper"});
    env.addMessageWithoutSubject(sub, fileTime(2024, 3, 3, 12, 0));

    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    Listing mail(api);
    ASSERT_EQ(api.getSubMailList(u"Personal\\Inbox", mail.list), S_OK);
    // The folder's own messages first (by delivery time), then its sub-folder.
    ASSERT_EQ(mail.list.size(), 5u);
    // Five messages went into the Inbox, but the one whose subject holds a backslash is left out:
    // 4 messages plus Sub make 5 records. Messages have kind 0, which separates them from folders.
    std::vector<MAIL_FOLDER_KIND> order;
    for (const _DUVA_EMAIL_ITEM* r : mail.list) order.push_back(r->kind);
    EXPECT_EQ(order, (std::vector<MAIL_FOLDER_KIND>{0, 0, 0, 0, MAIL_KIND_MAIL_FOLDER}));
    EXPECT_FALSE(find(mail.list, "Personal\\Inbox\\Plan\\B"));
    EXPECT_NE(env.debugLog().find("Plan\\B"), std::string::npos);

    // The map is keyed by path and cannot hold both "Hello" messages, so those two are picked from
    // the list by id instead.
    std::map<std::string, const _DUVA_EMAIL_ITEM*> all;
    flatten(mail.list, all);
    const _DUVA_EMAIL_ITEM* h9 = nullptr;
    const _DUVA_EMAIL_ITEM* h10 = nullptr;
    for (const _DUVA_EMAIL_ITEM* r : mail.list) {
        if (u8(r->entryId) == hello9) h9 = r;
        if (u8(r->entryId) == hello10) h10 = r;
    }
    ASSERT_TRUE(h9 && h10);
    // For a message, folderPath names the containing folder and the subject is in name; the two
    // together form its path.
    EXPECT_EQ(u8(h9->folderPath), "Personal\\Inbox");
    EXPECT_EQ(u8(h9->name), "Hello");
    EXPECT_GT(h9->size, 0u);
    EXPECT_TRUE(h9->object && h9->parentFolder);
    // Sent time, else delivery time, else the record's default.
    EXPECT_EQ(h9->time.ticks(), fileTime(2024, 3, 1, 9, 0));
    // This message was sent at 10:00 and delivered at 10:05; the sent time wins.
    EXPECT_EQ(h10->time.ticks(), fileTime(2024, 3, 1, 10, 0));
    EXPECT_EQ(all.at("Personal\\Inbox\\Received only")->time.ticks(), fileTime(2024, 3, 2, 8, 30));
    EXPECT_EQ(all.at("Personal\\Inbox\\No time")->time, defaultFileTime());

    const _DUVA_EMAIL_ITEM* subRecord = all.at("Personal\\Inbox\\Sub");
    EXPECT_EQ(u8(subRecord->entryId), sub);
    // Sub does contain Deep, yet the flag stays 0 in a sync listing. Use children here to learn
    // what lies below.
    EXPECT_EQ(subRecord->hasSubFolders, 0);
    EXPECT_TRUE(subRecord->object && subRecord->parentFolder);
    // The same order holds at every level checked: messages, then folders. The path ending in a
    // backslash is the message without a subject, its name being empty.
    EXPECT_EQ(paths(subRecord->children),
              (std::vector<std::string>{"Personal\\Inbox\\Sub\\Inner", "Personal\\Inbox\\Sub\\",
                                        "Personal\\Inbox\\Sub\\Deep"}));
    // A message without a subject is listed with an empty one.
    EXPECT_EQ(all.at("Personal\\Inbox\\Sub\\")->time.ticks(), fileTime(2024, 3, 3, 12, 0));
    EXPECT_EQ(all.at("Personal\\Inbox\\Sub\\Deep")->kind, MAIL_KIND_OTHER);
    EXPECT_TRUE(all.count("Personal\\Inbox\\Sub\\Deep\\Deeper"));

    Listing none(api);
    EXPECT_EQ(api.getSubMailList(u"", none.list), E_FAIL);
    // An unresolved path fails without adding a record, so the list can be checked once after both
    // calls.
    EXPECT_EQ(api.getSubMailList(u"Personal\\Nope", none.list), E_FAIL);
    EXPECT_TRUE(none.list.empty());
}

// An EX sender is stored with a directory name such as /o=Org/cn=mal, not a mail address. The
// listing has to replace it with the user's SMTP address, and keeps the directory name when the
// user has none. A plain SMTP sender passes through as it is.
TEST_F(MapiTest, SendersOfTypeExAreListedWithTheirSmtpAddress) {
    personalStore();
    std::string eve = env.tool({"add-user", "Outlook", "Eve", "/o=Org/cn=eve", "--smtp", "eve@example.org"});
    std::string mal = env.tool({"add-user", "Outlook", "Mallory", "/o=Org/cn=mal"});
    env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "e", "--from-user", eve});
    env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "m", "--from-user", mal});
    env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "b", "--from", "Bob <bob@example.org>"});

    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    Listing mail(api);
    ASSERT_EQ(api.getSubMailList(u"Personal\\Inbox", mail.list), S_OK);
    struct Row {
        const char* path;
        const char16_t* name;
        const char16_t* address;
    } rows[] = {{"Personal\\Inbox\\e", u"Eve", u"eve@example.org"},
                {"Personal\\Inbox\\m", u"Mallory", u"/o=Org/cn=mal"},
                {"Personal\\Inbox\\b", u"Bob", u"bob@example.org"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        const _DUVA_EMAIL_ITEM* m = find(mail.list, r.path);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->senderName, r.name);
        EXPECT_EQ(m->senderAddress, r.address);
    }
}

TEST_F(MapiTest, WhatCannotBeOpenedFailsTheSyncListingAndIsSkippedByBrowsing) {
    personalStore();
    env.tool({"add-folder", "Outlook", "Personal\\Inbox\\A"});
    std::string b = env.tool({"add-folder", "Outlook", "Personal\\Inbox\\B"});
    env.tool({"add-folder", "Outlook", "Personal\\Inbox\\C"});
    std::string m = env.tool({"add-message", "Outlook", "Personal\\Inbox\\C", "--subject", "x"});

    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    // The fault is tied to B's object number, and the count of 1000 is large enough to outlast
    // both listings below.
    env.fault(FaultKind::OpenObject, MailEnv::objectNumber(b), 1000);
    {
        Listing mail(api);
        // One sub-folder that cannot be opened fails the whole sync listing, so a caller never
        // takes a partial result for the full content.
        EXPECT_EQ(api.getSubMailList(u"Personal\\Inbox", mail.list), MAPI_E_CALL_FAILED);
        Listing browse(api);
        ASSERT_EQ(api.getSubFolderList(u"Personal\\Inbox", browse.list), S_OK);
        EXPECT_EQ(paths(browse.list), (std::vector<std::string>{"Personal\\Inbox\\A", "Personal\\Inbox\\C"}));
        EXPECT_NE(env.debugLog().find("Mail folder \"B\" skipped"), std::string::npos) << env.debugLog();
    }
    // B's remaining faults must go first, otherwise the last failure could come from B rather than
    // from the message.
    env.service().MSClearFaults();
    env.fault(FaultKind::OpenObject, MailEnv::objectNumber(m), 1000);
    Listing mail(api);
    // The message sits one level down, in C, and its error still reaches the listing of the Inbox.
    EXPECT_EQ(api.getSubMailList(u"Personal\\Inbox", mail.list), MAPI_E_CALL_FAILED);
}

TEST_F(MapiTest, AStoreWhoseFoldersCannotBeOpenedStillResolvesItsOwnPath) {
    personalStore();
    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    {
        Listing boxes(api);
        // This first pass only collects the ids of the top-level folders, so that each one can be
        // made to fail before the second listing.
        ASSERT_EQ(api.getAllOfBoxes(boxes.list, 0), S_OK);
        for (const _DUVA_EMAIL_ITEM* f : boxes.list.front()->children)
            env.fault(FaultKind::OpenObject, MailEnv::objectNumber(u8(f->entryId)), 1000);
    }
    Listing boxes(api);
    ASSERT_EQ(api.getAllOfBoxes(boxes.list, 1), S_OK);
    ASSERT_EQ(boxes.list.size(), 1u);
    EXPECT_TRUE(boxes.list.front()->children.empty());
    // The path of the store itself needs none of its folders, so it resolves although every child
    // is skipped.
    EXPECT_EQ(api.IsFolderExist(u"Personal"), 1);
    Listing subs(api);
    EXPECT_EQ(api.getSubFolderList(u"Personal", subs.list), S_OK);
    EXPECT_TRUE(subs.list.empty());
}

TEST_F(MapiTest, ABusyTableIsWaitedForButNotForEver) {
    personalStore();
    env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "x"});
    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    // Without this call, reading the stores could use up some of the counted faults and shift the
    // limits tested below.
    ASSERT_EQ(api.IsFolderExist(u"Personal\\Inbox"), 1);  // the store cache is filled

    // One query and thirty waits with a query each.
    env.fault(FaultKind::TableBusy, 0, 30);
    Listing ok(api);
    // Queries 1 to 30 report busy and the 31st, after the last permitted wait, succeeds.
    EXPECT_EQ(api.getSubMailList(u"Personal\\Inbox", ok.list), S_OK);
    EXPECT_EQ(ok.list.size(), 1u);

    // One more busy answer takes the 31st query as well, so the lookup gives up. All 31 faults are
    // then spent, and the repeated call finds the folder.
    env.fault(FaultKind::TableBusy, 0, 31);
    EXPECT_EQ(api.IsFolderExist(u"Personal\\Inbox"), 0);
    EXPECT_EQ(api.IsFolderExist(u"Personal\\Inbox"), 1);

    // A failing wait ends it at once.
    env.fault(FaultKind::TableBusy, 0, 1);
    env.fault(FaultKind::WaitNoSupport, 0, 1);
    // A retry would have succeeded, as only one busy answer was set; the result is 0 because the
    // wait itself failed.
    EXPECT_EQ(api.IsFolderExist(u"Personal\\Inbox"), 0);
    EXPECT_EQ(api.IsFolderExist(u"Personal\\Inbox"), 1);
}

TEST_F(MapiTest, ACancelledListingSaysSo) {
    personalStore();
    env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "x"});
    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    // Set before the listing starts, the flag has to be noticed by a call that begins with it, and
    // the result differs from both S_OK and E_FAIL.
    api.setCancel();
    Listing cancelled(api);
    EXPECT_EQ(api.getSubMailList(u"Personal\\Inbox", cancelled.list), 1223);
    // Clearing the flag is enough: the same object lists everything again without a new bind.
    api.resetCancelFlag();
    Listing full(api);
    EXPECT_EQ(api.getSubMailList(u"Personal\\Inbox", full.list), S_OK);
    EXPECT_EQ(full.list.size(), 1u);
}
