// Creating and deleting folders.
#include "StoreFixture.h"

using namespace msgtest;

class MsgFolders : public StoreFixture {
protected:
    // DeleteFolder takes an id, so it is read from the open folder first. f must not be null,
    // because the read calls straight through it; tests that pass child(...).get() count on the
    // folder being there.
    HRESULT deleteChild(IMAPIFolder* parent, IMAPIFolder* f, ULONG flags = 0) {
        Bytes id = binary(f, PR_ENTRYID);
        return parent->DeleteFolder(static_cast<ULONG>(id.size()), asEid(id), 0, nullptr, flags);
    }
};

TEST_F(MsgFolders, NameCollisionUnlessOpenIfExists) {
    ComPtr<IMAPIFolder> a = newFolder(inbox.get(), u"Projects");
    ASSERT_TRUE(a);
    ComPtr<IMAPIFolder> b;
    EXPECT_EQ(inbox->CreateFolder(FOLDER_GENERIC, u"Projects", nullptr, nullptr, MAPI_UNICODE, b.put()),
              MAPI_E_COLLISION);
    // Compares with the literal code, so a changed constant fails here even though store and test
    // share the header.
    EXPECT_EQ(MAPI_E_COLLISION, makeHResult(0x80040604u));
    EXPECT_EQ(inbox->CreateFolder(FOLDER_GENERIC, u"PROJECTS", nullptr, nullptr, MAPI_UNICODE, b.put()),
              MAPI_E_COLLISION);  // names compare without regard to case
    ASSERT_EQ(inbox->CreateFolder(FOLDER_GENERIC, u"projects", nullptr, nullptr, MAPI_UNICODE | OPEN_IF_EXISTS,
                                  b.put()),
              S_OK);
    // The same id proves that the existing folder was opened, and the name keeps its first
    // spelling although "projects" was asked for.
    EXPECT_EQ(binary(b.get(), PR_ENTRYID), binary(a.get(), PR_ENTRYID));
    EXPECT_EQ(text(b.get(), PR_DISPLAY_NAME_W), u"Projects");
    // The same name under another parent is another folder.
    ComPtr<IMAPIFolder> c = newFolder(subtree.get(), u"Projects");
    ASSERT_TRUE(c);
    EXPECT_NE(binary(c.get(), PR_ENTRYID), binary(a.get(), PR_ENTRYID));
    EXPECT_TRUE(prop(inbox.get(), PR_SUBFOLDERS)->asBool());
}

// P starts with both a subfolder and a message, so the first answer shows which check comes first.
// Removing S leaves only the message, which brings out the second answer.
TEST_F(MsgFolders, DeleteRefusesSubFoldersBeforeMessages) {
    ComPtr<IMAPIFolder> p = newFolder(inbox.get(), u"P");
    ComPtr<IMAPIFolder> s = newFolder(p.get(), u"S");
    Bytes msg = addMessage(p.get(), u"kept", 1, 0);
    EXPECT_EQ(deleteChild(inbox.get(), p.get()), MAPI_E_HAS_FOLDERS);
    EXPECT_EQ(deleteChild(p.get(), s.get()), S_OK);
    EXPECT_EQ(deleteChild(inbox.get(), p.get()), MAPI_E_HAS_MESSAGES);
    EXPECT_EQ(prop(p.get(), PR_CONTENT_COUNT)->asLong(), 1);  // nothing was deleted
    // SBinary and ENTRYLIST only point at the bytes in msg, which has to outlive the
    // DeleteMessages call.
    SBinary b{static_cast<ULONG>(msg.size()), msg.data()};
    ENTRYLIST list{1, &b};
    ASSERT_EQ(p->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    // P is empty by now, so the refusal comes from the flags and not from anything left in the
    // folder. The same call without flags then succeeds.
    EXPECT_EQ(deleteChild(inbox.get(), p.get(), DEL_FOLDERS | DEL_MESSAGES), MAPI_E_NO_SUPPORT);
    EXPECT_EQ(deleteChild(inbox.get(), p.get()), S_OK);
    EXPECT_FALSE(child(inbox.get(), u"P"));
    // The deleted folder's object answers that it is gone.
    ULONG n = 0;
    SPropValue* v = nullptr;
    // p still holds its reference, so the object outlives the folder and has to answer for itself.
    EXPECT_EQ(p->GetProps(nullptr, 0, &n, &v), MAPI_E_OBJECT_DELETED);
}

TEST_F(MsgFolders, SpecialFoldersAndTheSubtreeCannotBeDeleted) {
    // In these four calls the folder really is a child of the one asked, so MAPI_E_NO_ACCESS comes
    // from its protection. A wrong parent would give MAPI_E_NOT_FOUND, as X does at the end.
    EXPECT_EQ(deleteChild(subtree.get(), inbox.get()), MAPI_E_NO_ACCESS);
    EXPECT_EQ(deleteChild(subtree.get(), child(subtree.get(), u"Calendar").get()), MAPI_E_NO_ACCESS);
    EXPECT_EQ(deleteChild(root.get(), subtree.get()), MAPI_E_NO_ACCESS);
    EXPECT_EQ(deleteChild(root.get(), child(root.get(), u"Search Root").get()), MAPI_E_NO_ACCESS);
    EXPECT_TRUE(child(subtree.get(), u"Inbox"));
    // Only a child of the folder asked can be deleted.
    ComPtr<IMAPIFolder> x = newFolder(inbox.get(), u"X");
    EXPECT_EQ(deleteChild(subtree.get(), x.get()), MAPI_E_NOT_FOUND);
}

TEST_F(MsgFolders, ExtendedErrorFaultHookAnswersThenClears) {
    ComPtr<IMAPIFolder> x = newFolder(inbox.get(), u"X");
    // The 2 makes the next two deletions fail. The third reaches the store and succeeds, which
    // also shows that the failed ones left X in place.
    msgstore::faults::set(FaultKind::DeleteFolder, 0, 2, 0);
    EXPECT_EQ(deleteChild(inbox.get(), x.get()), MAPI_E_EXTENDED_ERROR);
    EXPECT_EQ(deleteChild(inbox.get(), x.get()), MAPI_E_EXTENDED_ERROR);
    EXPECT_EQ(MAPI_E_EXTENDED_ERROR, makeHResult(0x80040119u));
    EXPECT_EQ(deleteChild(inbox.get(), x.get()), S_OK);
}

// A rename is held to the rule for creation: "a" is refused beside the sibling "A", while the free
// name "C" is taken.
TEST_F(MsgFolders, ContainerClassAndRenameFollowTheSameNameRule) {
    ComPtr<IMAPIFolder> a = newFolder(inbox.get(), u"A");
    ComPtr<IMAPIFolder> b = newFolder(inbox.get(), u"B");
    EXPECT_EQ(setProps(a.get(), {msgstore::PropValue::ofString(PR_CONTAINER_CLASS_W, u"IPF.Note.InfoPathForm")}), S_OK);
    // Opens A again through the hierarchy table, so the value is read from another object than the
    // one that set it.
    EXPECT_EQ(text(child(inbox.get(), u"A").get(), PR_CONTAINER_CLASS_W), u"IPF.Note.InfoPathForm");
    EXPECT_EQ(text(b.get(), PR_CONTAINER_CLASS_W), u"<missing>");
    EXPECT_EQ(setProps(b.get(), {msgstore::PropValue::ofString(PR_DISPLAY_NAME_W, u"a")}), MAPI_E_COLLISION);
    EXPECT_EQ(setProps(b.get(), {msgstore::PropValue::ofString(PR_DISPLAY_NAME_W, u"C")}), S_OK);
    // Finding the folder under its new name shows that the hierarchy table follows the rename.
    EXPECT_TRUE(child(inbox.get(), u"C"));
}
