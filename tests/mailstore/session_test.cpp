// The process's one mail session: binding, ending, the store cache, and several threads on it.
#include <atomic>
#include <thread>

#include "MapiFixture.h"

using namespace mailtest;
using namespace mapi;

// Checks how CMAPI objects share the process's one session. initializeMail binds an object to it,
// uninitializeMail releases that object alone, and cleanupMapiInstance ends the session for its
// copies too. A failed logon and the store list both last as long as the session, so profile
// changes show only after a cleanup and a new bind.
TEST_F(MapiTest, WithoutADefaultProfileEveryBindFailsUntilTheSessionIsEnded) {
    CMAPI api;
    EXPECT_EQ(api.initializeMail(), E_FAIL);
    personalStore();
    EXPECT_EQ(api.initializeMail(), E_FAIL);  // the failed logon stays until the session ends
    Listing none(api);
    EXPECT_EQ(api.getAllOfBoxes(none.list, 1), E_FAIL);

    api.cleanupMapiInstance();
    ASSERT_EQ(api.initializeMail(), S_OK);
    Listing boxes(api);
    ASSERT_EQ(api.getAllOfBoxes(boxes.list, 1), S_OK);
    EXPECT_EQ(paths(boxes.list), std::vector<std::string>{"Personal"});
}

TEST_F(MapiTest, StoresAreReadOncePerSession) {
    personalStore();
    CMAPI api;
    ASSERT_EQ(api.initializeMail(), S_OK);
    EXPECT_EQ(api.IsFolderExist(u"Personal\\Inbox"), 1);
    env.tool({"create-store", "Outlook", "Archive"});
    // The call before create-store already read the store list, so the new store stays unknown
    // until the session ends.
    EXPECT_EQ(api.IsFolderExist(u"Archive\\Inbox"), 0);

    api.cleanupMapiInstance();
    ASSERT_EQ(api.initializeMail(), S_OK);
    EXPECT_EQ(api.IsFolderExist(u"Archive\\Inbox"), 1);
}

TEST_F(MapiTest, AnObjectIsUsableOnlyWhileBoundToTheCurrentSession) {
    personalStore();
    CMAPI unbound;
    Listing l(unbound);
    EXPECT_EQ(unbound.getSubMailList(u"Personal\\Inbox", l.list), E_FAIL);

    CMAPI first, second;
    ASSERT_EQ(first.initializeMail(), S_OK);
    ASSERT_EQ(second.initializeMail(), S_OK);
    // One object letting go of the shared table leaves it for the others.
    first.uninitializeMail();
    // Only first has lost its binding; second must still find the special folders, or the Inbox
    // would not get its kind below.
    EXPECT_EQ(first.IsFolderExist(u"Personal\\Inbox"), 0);
    Listing boxes(second);
    ASSERT_EQ(second.getAllOfBoxes(boxes.list, 1), S_OK);
    EXPECT_EQ(find(boxes.list, "Personal\\Inbox")->kind, MAIL_KIND_INBOX);

    // After the session ended, an object bound to it is unbound, not left with a dead session.
    CMAPI copy(second);
    second.cleanupMapiInstance();
    // The copy never called cleanup itself, yet its calls now fail cleanly until it binds again.
    EXPECT_EQ(copy.IsFolderExist(u"Personal\\Inbox"), 0);
    ASSERT_EQ(copy.initializeMail(), S_OK);
    EXPECT_EQ(copy.IsFolderExist(u"Personal\\Inbox"), 1);
}

TEST_F(MapiTest, ThreadsShareTheSessionOneOperationAtATime) {
    personalStore();
    env.tool({"create-store", "Outlook", "Archive"});
    for (int i = 0; i < 3; ++i)
        env.tool({"add-message", "Outlook", "Personal\\Inbox", "--subject", "p" + std::to_string(i)});
    env.tool({"add-folder", "Outlook", "Archive\\Inbox\\Old"});

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while threads run; wrong is shared
        // and outlives them thanks to the joins.
        threads.emplace_back([&, t] {
            CMAPI api;
            if (api.initializeMail() != S_OK) {
                ++wrong;
                return;
            }
            for (int i = 0; i < 8; ++i) {
                Listing l(api);
                // The kinds of the Archive's folders need the Archive's special folders loaded.
                if ((t + i) % 2 == 0) {
                    HRESULT hr = api.getSubMailList(u"Personal\\Inbox", l.list);
                    if (hr != S_OK || l.list.size() != 3u) ++wrong;
                } else {
                    HRESULT hr = api.getSubFolderList(u"Archive", l.list);
                    const _DUVA_EMAIL_ITEM* inbox = find(l.list, "Archive\\Inbox");
                    const _DUVA_EMAIL_ITEM* outbox = find(l.list, "Archive\\Outbox");
                    // Ten folders come with a new store; Old lies inside the Inbox, so it only
                    // sets hasSubFolders.
                    if (hr != S_OK || l.list.size() != 10u || !inbox || inbox->kind != MAIL_KIND_INBOX ||
                        inbox->hasSubFolders != 1 || !outbox || outbox->kind != MAIL_KIND_OUTBOX)
                        ++wrong;
                }
            }
            api.uninitializeMail();
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}
