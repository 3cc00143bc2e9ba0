/*
 * Exercises RowListModel without real windows: the fake host and rows write the calls they get
 * into one shared Journal, so a test can compare their order across rows and host. A row is
 * offered to the host first and belongs to the list once accepted; a selection change tells the
 * old row, the new row and then the host. The scrolling functions are checked separately, as plain
 * arithmetic on row heights and a view height.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ui/core/RowListModel.h"

namespace {

// Records what each row was told and when it was deleted.
struct Journal {
    std::vector<std::string> events;
    // Counted by row name, so a leaked row shows as a missing key and a second delete as a count
    // of 2.
    std::map<int, int> deleted;
};

class Row : public IListRow {
public:
    Row(Journal& j, int name, std::int32_t height = 20) : j_(j), name_(name), height_(height) {}
    // Writes to the journal, which therefore has to outlive each row.
    ~Row() override { ++j_.deleted[name_]; }
    void onRowSelected() override { j_.events.push_back("sel " + std::to_string(name_)); }
    void onRowDeselected() override { j_.events.push_back("desel " + std::to_string(name_)); }
    std::int32_t rowHeight() const override { return height_; }

private:
    Journal& j_;
    int name_;
    std::int32_t height_;
};

class Host : public IRowListHost {
public:
    explicit Host(Journal& j) : j_(j) {}
    // When true, hostRow still records the call but turns the row down.
    bool refuse = false;
    bool hostRow(IListRow&, std::int32_t index) override {
        j_.events.push_back("host " + std::to_string(index));
        return !refuse;
    }
    void releaseRow(IListRow&) override { j_.events.push_back("release"); }
    void selectionChanged() override { j_.events.push_back("changed"); }

private:
    Journal& j_;
};

// Member order matters: members are destroyed in reverse, so the list and its rows go first, while
// the host and the journal they report to still exist.
struct Fixture {
    Journal journal;
    Host host{journal};
    std::unique_ptr<RowListModel> list = std::make_unique<RowListModel>(host);

    // Adds count rows named n, n+1 and so on, then clears the journal so that a test does not see
    // the "host" entries of its own setup.
    void add(int n, int count, std::int32_t height = 20) {
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<IListRow> r = std::make_unique<Row>(journal, n + i, height);
            std::int32_t index = -1;
            ASSERT_EQ(list->addItem(r, index), S_OK);
            EXPECT_EQ(index, list->count() - 1);
            // A successful add takes the row out of the caller's pointer.
            EXPECT_FALSE(r);
        }
        journal.events.clear();
    }
};

} // namespace

TEST(RowListModel, ArrowKeysMoveWithinTheListAndAreAlwaysSwallowed) {
    Fixture f;
    f.add(0, 3);
    using K = RowListModel::Key;
    using R = RowListModel::KeyResult;
    EXPECT_EQ(f.list->onKey(K::Down), R::Swallowed);  // nothing selected: nothing moves
    EXPECT_EQ(f.list->selected(), -1);
    EXPECT_TRUE(f.journal.events.empty());

    f.list->selectItem(0);
    f.journal.events.clear();
    EXPECT_EQ(f.list->onKey(K::Up), R::Swallowed);  // Up on the first row
    EXPECT_EQ(f.list->selected(), 0);
    EXPECT_TRUE(f.journal.events.empty());

    f.list->onKey(K::Down);
    f.list->onKey(K::Down);
    EXPECT_EQ(f.list->selected(), 2);
    f.journal.events.clear();
    f.list->onKey(K::Down);  // Down on the last row
    f.list->onKey(K::Left);
    f.list->onKey(K::Right);
    EXPECT_EQ(f.list->selected(), 2);
    EXPECT_TRUE(f.journal.events.empty());
    EXPECT_EQ(f.list->onKey(K::Other), R::FocusAndSwallow);
}

TEST(RowListModel, SelectingTellsTheOldRowTheNewRowAndTheParent) {
    Fixture f;
    f.add(0, 3);
    EXPECT_EQ(f.list->selectItem(1), 1);
    EXPECT_EQ(f.list->selectItem(2), 2);
    EXPECT_EQ(f.list->selectItem(7), -1);  // names no row: deselects
    // The second selection gives "desel 1", "sel 2", "changed"; the deselect by index 7 gives
    // "desel 2", "changed" with no "sel" between.
    EXPECT_EQ(f.journal.events, (std::vector<std::string>{"sel 1", "changed", "desel 1", "sel 2", "changed", "desel 2",
                                                          "changed"}));
}

TEST(RowListModel, RemovingTheSelectedRowSelectsNoneTellsNoRowAndStillNotifies) {
    Fixture f;
    f.add(0, 3);
    f.list->selectItem(1);
    f.journal.events.clear();
    EXPECT_EQ(f.list->removeItem(1), S_OK);
    EXPECT_EQ(f.list->selected(), -1);
    EXPECT_EQ(f.journal.events, (std::vector<std::string>{"release", "changed"}));
    EXPECT_EQ(f.journal.deleted[1], 1);
    EXPECT_EQ(f.list->count(), 2);
    // Two rows are left, at indexes 0 and 1, so 2 is out of range.
    EXPECT_EQ(f.list->removeItem(2), E_FAIL);

    // Removing a row below the selected one keeps the index pointing at the same row until the
    // deselect that follows every removal.
    f.list->selectItem(1);  // row 2 now
    f.journal.events.clear();
    EXPECT_EQ(f.list->removeItem(0), S_OK);
    // "desel 2" shows the selection had moved from index 1 to 0 along with its row; index 1 would
    // be past the end of the one row left.
    EXPECT_EQ(f.journal.events, (std::vector<std::string>{"release", "desel 2", "changed"}));
}

TEST(RowListModel, ARefusedRowGoesBackToTheCallerAndEveryRowIsDeletedOnce) {
    Fixture f;
    f.add(0, 2);
    f.host.refuse = true;
    std::unique_ptr<IListRow> refused = std::make_unique<Row>(f.journal, 9);
    // An arbitrary start value, to show that a refused add leaves the index untouched.
    std::int32_t index = 42;
    EXPECT_EQ(f.list->addItem(refused, index), E_FAIL);
    EXPECT_TRUE(refused);
    EXPECT_EQ(index, 42);
    EXPECT_EQ(f.list->count(), 2);
    f.host.refuse = false;
    refused.reset();  // the caller deletes it
    f.list->removeItem(0);
    // Destroying the list deletes the row still in it, so the counts below are final.
    f.list.reset();
    EXPECT_EQ(f.journal.deleted, (std::map<int, int>{{0, 1}, {1, 1}, {9, 1}}));
}

TEST(RowListModel, ScrollingByOneHidesTheRowAboveTheNewTop) {
    Fixture f;
    f.add(0, 5, 30);
    // Rows are 30 high and the view 70: row 2 starts at 60 and is partly seen, row 3 would start
    // at 90.
    auto at0 = f.list->layout(0, 70);
    EXPECT_TRUE(at0[0].visible);
    EXPECT_TRUE(at0[2].visible);   // partly shown
    EXPECT_FALSE(at0[3].visible);
    auto at1 = f.list->layout(1, 70);
    EXPECT_FALSE(at1[0].visible);
    EXPECT_EQ(at1[1].top, 0);
    EXPECT_EQ(at1[3].top, 60);
    EXPECT_TRUE(at1[3].visible);
    EXPECT_FALSE(at1[4].visible);
    auto past = f.list->layout(9, 70);  // a top index past the end hides everything
    for (const auto& p : past) EXPECT_FALSE(p.visible);
    EXPECT_EQ(f.list->maxTopIndex(70), 3);  // rows 3 and 4 fill 60 of 70
    // The arguments are the row to show, the present top and the view height. Row 4 needs top 3, a
    // row above the top becomes the top itself, and row 2 already fits under top 1, which stays.
    EXPECT_EQ(f.list->topIndexShowing(4, 0, 70), 3);
    EXPECT_EQ(f.list->topIndexShowing(0, 2, 70), 0);
    EXPECT_EQ(f.list->topIndexShowing(2, 1, 70), 1);
}
