/*
 * Builds a fresh mail home for each test and opens it step by step: profile, store, session, store
 * object, root folder, subtree, inbox. Each step uses what the one before it produced, and the
 * first failed ASSERT ends SetUp, so the test body does not run on half-open objects.
 */
#pragma once
// A profile "Outlook" with the store "Personal Folders", a session on it, and the folders the
// tests use most.
#include "msgstore/core/Faults.h"
#include "msgstore/store/Admin.h"
#include "msgstore/store/SessionImpl.h"
#include "MsgTestUtil.h"

namespace msgtest {

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(msgstore::admin::createProfile(u"Outlook", true), S_OK);
        ASSERT_EQ(msgstore::admin::createStore(u"Outlook", u"Personal Folders", false, &storeId), S_OK);
        // No profile name is passed, so this depends on the profile created above being the
        // default one.
        ASSERT_EQ(msgstore::SessionImpl::logon(nullptr, MAPI_USE_DEFAULT, session.put()), S_OK);
        ASSERT_EQ(session->OpenMsgStore(0, static_cast<ULONG>(storeId.size()), asEid(storeId), nullptr,
                                        MAPI_BEST_ACCESS, store.put()),
                  S_OK);
        ULONG type = 0;
        IUnknown* obj = nullptr;
        // An empty entry id asks the store for its root folder.
        ASSERT_EQ(store->OpenEntry(0, nullptr, nullptr, MAPI_BEST_ACCESS, &type, &obj), S_OK);
        ASSERT_EQ(type, MAPI_FOLDER);
        root = ComPtr<IMAPIFolder>(static_cast<IMAPIFolder*>(obj));
        subtree = child(root.get(), u"Top of Personal Folders");
        ASSERT_TRUE(subtree);
        inbox = child(subtree.get(), u"Inbox");
        ASSERT_TRUE(inbox);
    }
    // Faults are set through free functions and not on a store object, so they are cleared here to
    // keep them out of the next test.
    void TearDown() override { msgstore::faults::clear(); }

    ComPtr<IMAPIFolder> newFolder(IMAPIFolder* parent, const std::u16string& name) {
        ComPtr<IMAPIFolder> f;
        EXPECT_EQ(parent->CreateFolder(FOLDER_GENERIC, name.c_str(), nullptr, nullptr, MAPI_UNICODE, f.put()), S_OK);
        return f;
    }

    // Declared first so that it is destroyed last, after the folders, store and session that work
    // inside the mail home.
    MailHomeFixture home;
    Bytes storeId;
    ComPtr<IMAPISession> session;
    ComPtr<IMsgStore> store;
    ComPtr<IMAPIFolder> root, subtree, inbox;
};

} // namespace msgtest
