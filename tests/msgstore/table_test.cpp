// Hierarchy and contents tables: order, seek, sort, the unread restriction, the busy answer.
#include "StoreFixture.h"

using namespace msgtest;

namespace {
// Times are in units of 100 ns: 3600 s x 10,000,000 = 36,000,000,000.
constexpr std::uint64_t kHour = 36000000000ull;
constexpr std::uint64_t k0900 = 0x01D9B5C0A0000000ull;
} // namespace

// Saves three messages in the order B, A, C, which differs from their order by time and by
// subject, so a test can tell a sorted table from an unsorted one.
class MsgTables : public StoreFixture {
protected:
    // The base set-up comes first because it provides the inbox. The contents table is opened
    // after the saves and shared by the helpers, so its cursor, sort order and restriction carry
    // over from one call to the next within a test.
    void SetUp() override {
        StoreFixture::SetUp();
        addMessage(inbox.get(), u"B", k0900 + kHour, 0);              // 10:00 unread
        addMessage(inbox.get(), u"A", k0900, MSGFLAG_READ);          // 09:00 read
        addMessage(inbox.get(), u"C", k0900 + 2 * kHour, 0);          // 11:00 unread
        ASSERT_EQ(inbox->GetContentsTable(MAPI_UNICODE, contents.put()), S_OK);
    }
    // Reads up to count rows from the current cursor and moves it past them; it does not rewind. A
    // second call can therefore return fewer rows, or none.
    std::vector<std::u16string> subjects(LONG count = 100) {
        return names(rows(contents.get(), {PR_SUBJECT_W, PR_MESSAGE_FLAGS}, count), PR_SUBJECT_W);
    }
    void sortBy(ULONG tag, ULONG order) {
        // One sort key, with no categories and none expanded.
        SSortOrderSet s{1, 0, 0, {{tag, order}}};
        ASSERT_EQ(contents->SortTable(&s, TBL_BATCH), S_OK);
    }
    ComPtr<IMAPITable> contents;
};

using V = std::vector<std::u16string>;

TEST_F(MsgTables, HierarchyListsSpecialFoldersInCreationOrder) {
    ComPtr<IMAPITable> h;
    ASSERT_EQ(subtree->GetHierarchyTable(0, h.put()), S_OK);
    EXPECT_EQ(names(rows(h.get(), {PR_DISPLAY_NAME_W, PR_ENTRYID}), PR_DISPLAY_NAME_W),
              (V{u"Deleted Items", u"Inbox", u"Outbox", u"Sent Items", u"Calendar", u"Contacts", u"Drafts",
                 u"Journal", u"Notes", u"Tasks"}));
    ASSERT_EQ(root->GetHierarchyTable(0, h.put()), S_OK);
    EXPECT_EQ(names(rows(h.get(), {PR_DISPLAY_NAME_W}), PR_DISPLAY_NAME_W),
              (V{u"Top of Personal Folders", u"Search Root"}));
}

TEST_F(MsgTables, ContentsKeepSavingOrderUntilSorted) {
    EXPECT_EQ(subjects(), (V{u"B", u"A", u"C"}));
    // The read above left the cursor at the end. The full list that follows shows that sorting
    // also puts it back at the start.
    sortBy(PR_MESSAGE_DELIVERY_TIME, TABLE_SORT_ASCEND);
    EXPECT_EQ(subjects(), (V{u"A", u"B", u"C"}));
    sortBy(PR_MESSAGE_DELIVERY_TIME, TABLE_SORT_DESCEND);
    EXPECT_EQ(subjects(), (V{u"C", u"B", u"A"}));
    // Follows a descending sort, so a sort that was ignored would still show C, B, A.
    sortBy(PR_SUBJECT_W, TABLE_SORT_ASCEND);
    EXPECT_EQ(subjects(), (V{u"A", u"B", u"C"}));
    // A key no message has keeps the saving order.
    sortBy(PR_CLIENT_SUBMIT_TIME, TABLE_SORT_ASCEND);
    // The last order shown was A, B, C. Equal keys thus fall back to the saving order and not to
    // the previous sort.
    EXPECT_EQ(subjects(), (V{u"B", u"A", u"C"}));
}

TEST_F(MsgTables, SeekMovesTheCursorAndClampsAtTheEnds) {
    sortBy(PR_MESSAGE_DELIVERY_TIME, TABLE_SORT_ASCEND);
    LONG sought = 0;
    ASSERT_EQ(contents->SeekRow(BOOKMARK_BEGINNING, 2, &sought), S_OK);
    EXPECT_EQ(sought, 2);
    EXPECT_EQ(subjects(1), (V{u"C"}));
    EXPECT_EQ(subjects(1), V{});  // past the end: no rows, no error
    ASSERT_EQ(contents->SeekRow(BOOKMARK_BEGINNING, 1, &sought), S_OK);
    EXPECT_EQ(subjects(1), (V{u"B"}));
    // Reading B left the cursor on row 2 of 3, counted from zero. Only one step is left to the
    // end, so 10 is cut to 1.
    ASSERT_EQ(contents->SeekRow(BOOKMARK_CURRENT, 10, &sought), S_OK);
    EXPECT_EQ(sought, 1);
    // From the end, position 3, going back stops at row 0, and the distance reported is the -3
    // really moved.
    ASSERT_EQ(contents->SeekRow(BOOKMARK_END, -10, &sought), S_OK);
    EXPECT_EQ(sought, -3);
    EXPECT_EQ(subjects(), (V{u"A", u"B", u"C"}));
}

TEST_F(MsgTables, UnreadRestrictionKeepsMessagesWithoutTheReadBit) {
    SRestriction r{};
    r.rt = RES_BITMASK;
    // Keeps a row when flags & MSGFLAG_READ is zero: B and C have flags 0 and stay, A has the bit
    // and drops out.
    r.res.resBitMask = {BMR_EQZ, PR_MESSAGE_FLAGS, MSGFLAG_READ};
    ASSERT_EQ(contents->Restrict(&r, TBL_BATCH), S_OK);
    sortBy(PR_MESSAGE_DELIVERY_TIME, TABLE_SORT_ASCEND);
    EXPECT_EQ(subjects(), (V{u"B", u"C"}));
    ULONG count = 0;
    ASSERT_EQ(contents->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 2u);
    r.res.resBitMask.relBMR = BMR_NEZ;
    // Replaces the earlier restriction. If the two were combined no row could match both, and A
    // would be missing.
    ASSERT_EQ(contents->Restrict(&r, 0), S_OK);
    EXPECT_EQ(subjects(), (V{u"A"}));
    ASSERT_EQ(contents->Restrict(nullptr, 0), S_OK);
    EXPECT_EQ(subjects().size(), 3u);
    // The folder's own counters cover the whole folder, whatever the table was restricted to.
    EXPECT_EQ(prop(inbox.get(), PR_CONTENT_UNREAD)->asLong(), 2);
    EXPECT_EQ(prop(inbox.get(), PR_CONTENT_COUNT)->asLong(), 3);
}

TEST_F(MsgTables, BusyTableAnswersUntilTheFaultIsSpent) {
    msgstore::faults::set(FaultKind::TableBusy, 0, 2, 0);
    SRowSet* set = nullptr;
    EXPECT_EQ(contents->QueryRows(10, 0, &set), MAPI_E_BUSY);
    ULONG status = 99;
    // Waiting succeeds while the fault is active and does not use up one of its two failures: the
    // next query is still busy, and the one after it works.
    EXPECT_EQ(contents->WaitForCompletion(0, 1000, &status), S_OK);
    EXPECT_EQ(status, TBLSTAT_COMPLETE);
    EXPECT_EQ(contents->QueryRows(10, 0, &set), MAPI_E_BUSY);
    ASSERT_EQ(contents->QueryRows(10, 0, &set), S_OK);
    // The busy answers did not move the cursor, so all three rows are still there.
    EXPECT_EQ(set->cRows, 3u);
    msgstore::freeRows(set);

    msgstore::faults::set(FaultKind::WaitNoSupport, 0, 1, 0);
    EXPECT_EQ(contents->WaitForCompletion(0, 1000, &status), MAPI_E_NO_SUPPORT);
}

TEST_F(MsgTables, MissingColumnsComeBackAsErrorValues) {
    SizedSPropTagArray<2> cols;
    cols.aulPropTag[0] = PR_SUBJECT_W;
    cols.aulPropTag[1] = PR_SENDER_NAME_W;
    ASSERT_EQ(contents->SetColumns(cols.get(), 0), S_OK);
    SRowSet* set = nullptr;
    ASSERT_EQ(contents->QueryRows(1, TBL_NOADVANCE, &set), S_OK);
    ASSERT_EQ(set->cRows, 1u);
    // A missing value does not shorten the row. Its column keeps its place and its property id,
    // but the type becomes PT_ERROR and the value holds the reason.
    EXPECT_EQ(set->aRow[0].lpProps[1].ulPropTag, CHANGE_PROP_TYPE(PR_SENDER_NAME_W, PT_ERROR));
    EXPECT_EQ(set->aRow[0].lpProps[1].Value.err, MAPI_E_NOT_FOUND);
    msgstore::freeRows(set);
    EXPECT_EQ(subjects(1), (V{u"B"}));  // TBL_NOADVANCE left the cursor in place
}
