// Logon, the stores table, special folders, receive folders and entry-id comparison.
#include <cstdio>

#include "StoreFixture.h"
#include "msgstore/api/MailHome.h"

using namespace msgtest;
namespace admin = msgstore::admin;
using msgstore::SessionImpl;

// One home goes through three states: no profile, one profile, then a profile whose database file
// was removed. Each expectation builds on the step before it, so the order matters.
TEST(MsgSession, LogonNeedsAnExistingProfile) {
    MailHomeFixture home;
    ComPtr<IMAPISession> s;
    EXPECT_EQ(SessionImpl::logon(nullptr, MAPI_USE_DEFAULT, s.put()), MAPI_E_LOGON_FAILED);
    // Pins the constant to its numeric value, so a changed definition cannot slip past the
    // symbolic comparisons around it.
    EXPECT_EQ(MAPI_E_LOGON_FAILED, makeHResult(0x80040111u));

    ASSERT_EQ(admin::createProfile(u"Outlook", false), S_OK);
    EXPECT_EQ(SessionImpl::logon(nullptr, MAPI_USE_DEFAULT, s.put()), S_OK);  // the first profile is the default
    EXPECT_EQ(SessionImpl::logon(u"Outlook", 0, s.put()), S_OK);
    EXPECT_EQ(SessionImpl::logon(u"Nobody", 0, s.put()), MAPI_E_LOGON_FAILED);
    // Profile names are unique. The duplicate is refused with a collision code instead of
    // replacing the profile already there.
    EXPECT_EQ(admin::createProfile(u"Outlook", false), MAPI_E_COLLISION);

    // A profile whose database is gone cannot be logged on to.
    ASSERT_EQ(std::remove(msgstore::profileDbPath(u"Outlook").c_str()), 0);
    EXPECT_EQ(SessionImpl::logon(u"Outlook", 0, s.put()), MAPI_E_LOGON_FAILED);
}

TEST(MsgSession, LogonFaultHookFailsTheGivenNumberOfTimes) {
    MailHomeFixture home;
    ASSERT_EQ(admin::createProfile(u"Outlook", true), S_OK);
    // The 2 is the number of failures. The profile exists, so the first two refusals can come only
    // from the hook, and the third logon finds it used up and succeeds.
    msgstore::faults::set(FaultKind::Logon, 0, 2, 0);
    ComPtr<IMAPISession> s;
    EXPECT_EQ(SessionImpl::logon(nullptr, MAPI_USE_DEFAULT, s.put()), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(SessionImpl::logon(nullptr, MAPI_USE_DEFAULT, s.put()), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(SessionImpl::logon(nullptr, MAPI_USE_DEFAULT, s.put()), S_OK);
}

TEST(MsgSession, DefaultProfileDecidesTheLogon) {
    MailHomeFixture home;
    // By itself this profile would be the default, being the first one. Creating the second with
    // true has to take that role away from it, which is what the logon below shows.
    ASSERT_EQ(admin::createProfile(u"First", false), S_OK);
    ASSERT_EQ(admin::createProfile(u"Second", true), S_OK);
    ComPtr<IMAPISession> s;
    ASSERT_EQ(SessionImpl::logon(nullptr, MAPI_USE_DEFAULT, s.put()), S_OK);
    ComPtr<IMAPITable> status;
    ASSERT_EQ(s->GetStatusTable(0, status.put()), S_OK);
    auto r = rows(status.get(), {PR_DISPLAY_NAME_W, PR_RESOURCE_TYPE});
    // The status table holds one row, and its display name is the profile's name. That is how the
    // test learns which profile a logon without a name picked.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].at(PROP_ID(PR_DISPLAY_NAME_W)).asString(), u"Second");
    EXPECT_EQ(r[0].at(PROP_ID(PR_RESOURCE_TYPE)).asLong(), static_cast<int>(MAPI_SUBSYSTEM));
}

class MsgSessionStores : public StoreFixture {};

TEST_F(MsgSessionStores, StoresTableListsEveryStoreWithTheFirstAsDefault) {
    ASSERT_EQ(admin::createStore(u"Outlook", u"Archive", false, nullptr), S_OK);
    // The refused duplicate must leave nothing behind: the list below still has exactly two names.
    ASSERT_EQ(admin::createStore(u"Outlook", u"Archive", false, nullptr), MAPI_E_COLLISION);
    ComPtr<IMAPITable> t;
    ASSERT_EQ(session->GetMsgStoresTable(0, t.put()), S_OK);
    auto r = rows(t.get(), {PR_DISPLAY_NAME_W, PR_ENTRYID, PR_DEFAULT_STORE});
    EXPECT_EQ(names(r, PR_DISPLAY_NAME_W), (std::vector<std::u16string>{u"Personal Folders", u"Archive"}));
    EXPECT_TRUE(r[0].at(PROP_ID(PR_DEFAULT_STORE)).asBool());
    EXPECT_FALSE(r[1].at(PROP_ID(PR_DEFAULT_STORE)).asBool());
    // Here the ids are compared byte for byte, so the table has to hand out the same form of the
    // id that the fixture kept.
    EXPECT_EQ(r[0].at(PROP_ID(PR_ENTRYID)).data, storeId);
}

TEST_F(MsgSessionStores, SpecialFoldersArePointedAtByTheStoreAndTheInbox) {
    // Ids are compared through the session and not with ==, because two ids of one object may
    // differ in their flag bytes. The result starts at 0, so a failed call that writes nothing
    // counts as different.
    auto sameAs = [this](const Bytes& a, const Bytes& b) {
        ULONG result = 0;
        EXPECT_EQ(session->CompareEntryIDs(static_cast<ULONG>(a.size()), asEid(a), static_cast<ULONG>(b.size()),
                                           asEid(b), 0, &result),
                  S_OK);
        return result != 0;
    };
    // A folder that is not found gives an empty id, so a missing special folder shows up as a
    // failed comparison and not as a null dereference.
    auto idOf = [this](const std::u16string& name) {
        auto f = child(subtree.get(), name);
        return f ? binary(f.get(), PR_ENTRYID) : Bytes();
    };
    auto mask = prop(store.get(), PR_VALID_FOLDER_MASK);
    // Fatal on purpose, since the next line dereferences the value.
    ASSERT_TRUE(mask);
    ULONG m = static_cast<ULONG>(mask->asLong());
    // 0x1F is 1 + 2 + 4 + 8 + 16, one bit for each of the five folders. The mask lets a store set
    // further bits without failing here.
    EXPECT_EQ(m & 0x1Fu, 0x1Fu);  // subtree, inbox, outbox, wastebasket, sent mail
    EXPECT_TRUE(sameAs(binary(store.get(), PR_IPM_OUTBOX_ENTRYID), idOf(u"Outbox")));
    EXPECT_TRUE(sameAs(binary(store.get(), PR_IPM_SENTMAIL_ENTRYID), idOf(u"Sent Items")));
    EXPECT_TRUE(sameAs(binary(store.get(), PR_IPM_WASTEBASKET_ENTRYID), idOf(u"Deleted Items")));
    EXPECT_TRUE(sameAs(binary(store.get(), PR_IPM_SUBTREE_ENTRYID), binary(subtree.get(), PR_ENTRYID)));
    // The one pair that must differ; without it a comparison that answers yes to everything would
    // pass.
    EXPECT_FALSE(sameAs(binary(store.get(), PR_IPM_OUTBOX_ENTRYID), idOf(u"Inbox")));
    // From here on the ids are read from the inbox, not from the store: calendar, contacts,
    // journal, notes and tasks are found through properties of the inbox.
    EXPECT_TRUE(sameAs(binary(inbox.get(), PR_IPM_APPOINTMENT_ENTRYID), idOf(u"Calendar")));
    EXPECT_TRUE(sameAs(binary(inbox.get(), PR_IPM_CONTACT_ENTRYID), idOf(u"Contacts")));
    EXPECT_TRUE(sameAs(binary(inbox.get(), PR_IPM_JOURNAL_ENTRYID), idOf(u"Journal")));
    EXPECT_TRUE(sameAs(binary(inbox.get(), PR_IPM_NOTE_ENTRYID), idOf(u"Notes")));
    EXPECT_TRUE(sameAs(binary(inbox.get(), PR_IPM_TASK_ENTRYID), idOf(u"Tasks")));
    EXPECT_EQ(text(child(subtree.get(), u"Calendar").get(), PR_CONTAINER_CLASS_W), u"IPF.Appointment");
    EXPECT_EQ(text(child(subtree.get(), u"Notes").get(), PR_CONTAINER_CLASS_W), u"IPF.StickyNote");
}

TEST_F(MsgSessionStores, ReceiveFolderIsTheInboxAndABareStoreHasNone) {
    ULONG cb = 0;
    ENTRYID* id = nullptr;
    char16_t* cls = nullptr;
    // No entry exists for IPM.Note itself. The answer comes from the entry IPM, a prefix of the
    // asked class, and the class handed back is that entry's name, not the one asked for.
    ASSERT_EQ(store->GetReceiveFolder(u"IPM.Note", MAPI_UNICODE, &cb, &id, &cls), S_OK);
    // Copied before the buffer is freed below, so the comparison does not depend on its lifetime.
    Bytes got(reinterpret_cast<BYTE*>(id), reinterpret_cast<BYTE*>(id) + cb);
    EXPECT_EQ(got, binary(inbox.get(), PR_ENTRYID));
    EXPECT_EQ(std::u16string(cls), u"IPM");
    // The id and the class string are separate buffers and each needs its own free.
    msgstore::freeBuffer(id);
    msgstore::freeBuffer(cls);
    ASSERT_EQ(store->GetReceiveFolder(u"", 0, &cb, &id, nullptr), S_OK);  // the default class
    msgstore::freeBuffer(id);

    ComPtr<IMAPITable> table;
    ASSERT_EQ(store->GetReceiveFolderTable(0, table.put()), S_OK);
    EXPECT_EQ(names(rows(table.get(), {PR_MESSAGE_CLASS_W}), PR_MESSAGE_CLASS_W),
              (std::vector<std::u16string>{u"", u"IPC", u"IPM", u"REPORT.IPM"}));

    Bytes bareId;
    // Passing true makes a store without the default receive folder; the last argument brings back
    // the id needed to open it.
    ASSERT_EQ(admin::createStore(u"Outlook", u"Bare", true, &bareId), S_OK);
    ComPtr<IMsgStore> bare;
    ASSERT_EQ(session->OpenMsgStore(0, static_cast<ULONG>(bareId.size()), asEid(bareId), nullptr, MAPI_BEST_ACCESS,
                                    bare.put()),
              S_OK);
    // Even the empty class, which the first store answered, finds nothing here.
    EXPECT_EQ(bare->GetReceiveFolder(u"", 0, &cb, &id, nullptr), MAPI_E_NOT_FOUND);
}

TEST_F(MsgSessionStores, EntryIdsCompareWithoutTheirFlagBytes) {
    Bytes a = binary(inbox.get(), PR_ENTRYID);
    Bytes b = a;
    // Only the first byte changes. The rest of the 28 bytes still names the same folder.
    b[0] = 0x80;  // a short-term id of the same folder
    Bytes other = binary(subtree.get(), PR_ENTRYID);
    // Starts at 7, which is neither answer, so the check for 1 proves that the call wrote a
    // result.
    ULONG result = 7;
    ASSERT_EQ(session->CompareEntryIDs(28, asEid(a), 28, asEid(b), 0, &result), S_OK);
    EXPECT_EQ(result, 1u);
    ASSERT_EQ(session->CompareEntryIDs(28, asEid(a), 28, asEid(other), 0, &result), S_OK);
    EXPECT_EQ(result, 0u);
    Bytes junk(28, 0x11);
    // The two ids are identical, yet the call fails: the format is checked before equality counts.
    EXPECT_EQ(session->CompareEntryIDs(28, asEid(junk), 28, asEid(junk), 0, &result), MAPI_E_UNKNOWN_ENTRYID);

    // The session opens a folder from its entry id alone.
    ULONG type = 0;
    IUnknown* obj = nullptr;
    // Uses the altered id, so opening has to ignore the flag byte just as comparing does.
    ASSERT_EQ(session->OpenEntry(28, asEid(b), nullptr, MAPI_BEST_ACCESS, &type, &obj), S_OK);
    EXPECT_EQ(type, MAPI_FOLDER);
    EXPECT_EQ(text(static_cast<IMAPIFolder*>(obj), PR_DISPLAY_NAME_W), u"Inbox");
    // A plain pointer, so the reference is given back by hand.
    obj->Release();
}

TEST_F(MsgSessionStores, OpenObjectFaultHookFailsThatObjectOnly) {
    Bytes inboxId = binary(inbox.get(), PR_ENTRYID);
    // The last eight bytes of the 28-byte id, 20 to 27, hold the object's number, and the fault is
    // keyed by that number.
    std::uint64_t num = msgstore::getU64(inboxId.data() + 20);
    // With a count of 1 the first open of the inbox fails and the later one succeeds, although the
    // same id is used both times.
    msgstore::faults::set(FaultKind::OpenObject, num, 1, 0);
    ULONG type = 0;
    IUnknown* obj = nullptr;
    EXPECT_EQ(store->OpenEntry(28, asEid(inboxId), nullptr, MAPI_BEST_ACCESS, &type, &obj), MAPI_E_CALL_FAILED);
    EXPECT_TRUE(child(subtree.get(), u"Outbox"));
    ASSERT_EQ(store->OpenEntry(28, asEid(inboxId), nullptr, MAPI_BEST_ACCESS, &type, &obj), S_OK);
    obj->Release();
}
