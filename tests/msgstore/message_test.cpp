// Messages: saving, status, deletion, properties the store computes, body and RTF, copy-to,
// the address book.
#include "StoreFixture.h"
#include "msgstore/core/RtfCompression.h"

using namespace msgtest;
using msgstore::PropValue;

class MsgMessages : public StoreFixture {
protected:
    // Returns null if the inbox cannot open the id, which lets a test check that a message is
    // gone.
    ComPtr<IMessage> open(const Bytes& id) {
        ULONG type = 0;
        IUnknown* obj = nullptr;
        if (FAILED(inbox->OpenEntry(static_cast<ULONG>(id.size()), asEid(id), nullptr, MAPI_BEST_ACCESS, &type, &obj)))
            return {};
        // The cast below is right only for a message, as OpenEntry hands back a plain IUnknown for
        // whatever the id names.
        EXPECT_EQ(type, MAPI_MESSAGE);
        return ComPtr<IMessage>(static_cast<IMessage*>(obj));
    }
    void addRecipient(IMessage* m, const std::u16string& name, ULONG type) {
        std::vector<PropValue> v{PropValue::ofString(PR_DISPLAY_NAME_W, name),
                                 PropValue::ofString(PR_EMAIL_ADDRESS_W, name + u"@example.org"),
                                 PropValue::ofString(PR_ADDRTYPE_W, u"SMTP"),
                                 PropValue::ofLong(PR_RECIPIENT_TYPE, static_cast<int>(type))};
        std::vector<SPropValue> arr(v.size());
        void* parent = nullptr;
        msgstore::allocateBuffer(1, &parent);
        for (std::size_t i = 0; i < v.size(); ++i) msgstore::toSPropValue(v[i], arr[i], parent);
        // A list of one entry that borrows arr, whose values may in turn use memory under parent.
        // Both must stay until ModifyRecipients returns.
        ADRLIST list{1, {{0, static_cast<ULONG>(arr.size()), arr.data()}}};
        EXPECT_EQ(m->ModifyRecipients(MODRECIP_ADD, &list), S_OK);
        msgstore::freeBuffer(parent);
    }
    // The ASSERTs leave only this helper, not the calling test, which goes on with the failure
    // recorded.
    void addAttachment(IMessage* m, const std::u16string& name, const Bytes& data) {
        ULONG num = 0;
        ComPtr<IAttach> a;
        ASSERT_EQ(m->CreateAttach(nullptr, 0, &num, a.put()), S_OK);
        ASSERT_EQ(setProps(a.get(), {PropValue::ofLong(PR_ATTACH_METHOD, ATTACH_BY_VALUE),
                                     PropValue::ofString(PR_ATTACH_LONG_FILENAME_W, name),
                                     PropValue::ofBinary(PR_ATTACH_DATA_BIN, data)}),
                  S_OK);
        // An attachment has its own save. It becomes part of the message here and reaches the
        // store when the message itself is saved afterwards.
        ASSERT_EQ(a->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    }
    // Opens a new contents table on each call, so the count is not one kept from an earlier view.
    ULONG contentCount(IMAPIFolder* f) {
        ComPtr<IMAPITable> t;
        EXPECT_EQ(f->GetContentsTable(0, t.put()), S_OK);
        ULONG n = 0;
        EXPECT_EQ(t->GetRowCount(0, &n), S_OK);
        return n;
    }
};

TEST_F(MsgMessages, NewMessageIsInvisibleUntilSaved) {
    ComPtr<IMAPISession> other;
    // A second session on the same profile, used below to show that a saved message is visible
    // outside the session that wrote it.
    ASSERT_EQ(msgstore::SessionImpl::logon(u"Outlook", 0, other.put()), S_OK);
    ComPtr<IMessage> m;
    ASSERT_EQ(inbox->CreateMessage(nullptr, 0, m.put()), S_OK);
    ASSERT_EQ(setProps(m.get(), {PropValue::ofString(PR_SUBJECT_W, u"draft")}), S_OK);
    EXPECT_EQ(contentCount(inbox.get()), 0u);
    EXPECT_FALSE(prop(m.get(), PR_ENTRYID));  // no entry id before the first save
    ASSERT_EQ(m->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    Bytes id = binary(m.get(), PR_ENTRYID);
    // The 28 bytes are 4 leading bytes, 16 for the store id and 8 for the message's number;
    // EntryIdsAreNeverReused reads the same offsets.
    ASSERT_EQ(id.size(), 28u);
    // The other session sees it through its own connection.
    ULONG type = 0;
    IUnknown* obj = nullptr;
    ASSERT_EQ(other->OpenEntry(28, asEid(id), nullptr, MAPI_BEST_ACCESS, &type, &obj), S_OK);
    EXPECT_EQ(text(static_cast<IMessage*>(obj), PR_SUBJECT_W), u"draft");
    // obj was not put into a ComPtr, so its reference is given back by hand.
    obj->Release();
    EXPECT_EQ(contentCount(inbox.get()), 1u);
}

TEST_F(MsgMessages, StatusOfADeletedMessageIsNotFound) {
    Bytes id = addMessage(inbox.get(), u"gone soon", 1, 0);
    // Starts at a value the test does not expect, so the 0 checked below must have been written by
    // the call.
    ULONG status = 99;
    ASSERT_EQ(inbox->GetMessageStatus(28, asEid(id), 0, &status), S_OK);
    EXPECT_EQ(status, 0u);
    SBinary b{28, id.data()};
    ENTRYLIST list{1, &b};
    ASSERT_EQ(inbox->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    EXPECT_EQ(inbox->GetMessageStatus(28, asEid(id), 0, &status), MAPI_E_NOT_FOUND);
    EXPECT_EQ(MAPI_E_NOT_FOUND, makeHResult(0x8004010Fu));
    // Deleting an id that is already gone is a warning and not an error: SUCCEEDED would be true
    // for this result.
    EXPECT_EQ(inbox->DeleteMessages(&list, 0, nullptr, 0), MAPI_W_PARTIAL_COMPLETION);
    EXPECT_FALSE(open(id));
    // A message of another folder is not this folder's.
    Bytes elsewhere = addMessage(child(subtree.get(), u"Outbox").get(), u"x", 1, 0);
    EXPECT_EQ(inbox->GetMessageStatus(28, asEid(elsewhere), 0, &status), MAPI_E_NOT_FOUND);
}

TEST_F(MsgMessages, EntryIdsAreNeverReused) {
    Bytes first = addMessage(inbox.get(), u"one", 1, 0);
    SBinary b{28, first.data()};
    ENTRYLIST list{1, &b};
    ASSERT_EQ(inbox->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    // Added after the only message was deleted. A store that took the highest number still present
    // plus one would hand out the first number again.
    Bytes second = addMessage(inbox.get(), u"two", 1, 0);
    EXPECT_NE(first, second);
    // The message number starts at offset 20, after the 4 leading bytes and the 16-byte store id,
    // and has to grow.
    EXPECT_GT(msgstore::getU64(second.data() + 20), msgstore::getU64(first.data() + 20));
    EXPECT_TRUE(std::equal(first.begin() + 4, first.begin() + 20, second.begin() + 4));  // same store id
}

TEST_F(MsgMessages, MissingPropertiesComeBackAsErrorsBesideTheFoundOnes) {
    Bytes id = addMessage(inbox.get(), u"hello", 5, 0);
    ComPtr<IMessage> m = open(id);
    SizedSPropTagArray<3> tags;
    tags.aulPropTag[0] = PR_SUBJECT_W;
    tags.aulPropTag[1] = PR_CLIENT_SUBMIT_TIME;
    tags.aulPropTag[2] = PR_MESSAGE_DELIVERY_TIME;
    ULONG n = 0;
    SPropValue* v = nullptr;
    // The warning still comes with a full array in the order of the tags, one entry for each, and
    // the caller has to free it.
    ASSERT_EQ(m->GetProps(tags.get(), MAPI_UNICODE, &n, &v), MAPI_W_ERRORS_RETURNED);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(std::u16string(v[0].Value.lpszW), u"hello");
    // The failed entry keeps the property id and changes only its type to PT_ERROR; the reason is
    // in Value.err.
    EXPECT_EQ(v[1].ulPropTag, CHANGE_PROP_TYPE(PR_CLIENT_SUBMIT_TIME, PT_ERROR));
    EXPECT_EQ(v[1].Value.err, MAPI_E_NOT_FOUND);
    EXPECT_EQ(v[2].Value.ft.dwLowDateTime, 5u);
    msgstore::freeBuffer(v);
}

TEST_F(MsgMessages, ComputedPropertiesFollowRecipientsAndAttachments) {
    ComPtr<IMessage> m;
    ASSERT_EQ(inbox->CreateMessage(nullptr, 0, m.put()), S_OK);
    addRecipient(m.get(), u"Ann", MAPI_TO);
    addRecipient(m.get(), u"Bob", MAPI_TO);
    addRecipient(m.get(), u"Cid", MAPI_CC);
    addAttachment(m.get(), u"a.bin", Bytes(300, 7));
    ASSERT_EQ(m->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    // Opened again by id, so the values checked below come from what was saved and not from the
    // object that was filled.
    ComPtr<IMessage> r = open(binary(m.get(), PR_ENTRYID));
    EXPECT_EQ(text(r.get(), PR_DISPLAY_TO_W), u"Ann; Bob");
    EXPECT_EQ(text(r.get(), PR_DISPLAY_CC_W), u"Cid");
    EXPECT_EQ(text(r.get(), PR_DISPLAY_BCC_W), u"");
    EXPECT_TRUE(prop(r.get(), PR_HASATTACH)->asBool());
    // The attachment alone is 300 bytes, so the size must also count something besides it.
    EXPECT_GT(prop(r.get(), PR_MESSAGE_SIZE)->asLong(), 300);
    // Masked because only this bit is under test; other flags may be set as well.
    EXPECT_EQ(prop(r.get(), PR_MESSAGE_FLAGS)->asLong() & static_cast<int>(MSGFLAG_HASATTACH),
              static_cast<int>(MSGFLAG_HASATTACH));
    EXPECT_EQ(binary(r.get(), PR_PARENT_ENTRYID), binary(inbox.get(), PR_ENTRYID));
    EXPECT_EQ(binary(r.get(), PR_STORE_ENTRYID), storeId);
    // Computed values cannot be set.
    SPropProblemArray* probs = nullptr;
    SPropValue v{};
    v.ulPropTag = PR_MESSAGE_SIZE;
    v.Value.l = 1;
    // The call returns S_OK even though the value is refused. The refusal is only in the problem
    // array, so a caller that passes null for it, as setProps does, does not learn of it.
    ASSERT_EQ(r->SetProps(1, &v, &probs), S_OK);
    ASSERT_TRUE(probs);
    EXPECT_EQ(probs->aProblem[0].scode, MAPI_E_COMPUTED);
    msgstore::freeBuffer(probs);
    // The attachment reads back.
    ComPtr<IAttach> a;
    // Attachment numbers start at 0, so this is the one added above.
    ASSERT_EQ(r->OpenAttach(0, nullptr, 0, a.put()), S_OK);
    EXPECT_EQ(binary(a.get(), PR_ATTACH_DATA_BIN), Bytes(300, 7));
}

TEST_F(MsgMessages, LongTextReadsThroughAStreamInFullChunks) {
    // 40000 characters are 80000 bytes, read as 32768, 32768 and 14464. The different last
    // character shows that the end of the text arrived.
    std::u16string name(40000, u'x');
    name[39999] = u'!';
    ComPtr<IMessage> m;
    ASSERT_EQ(inbox->CreateMessage(nullptr, 0, m.put()), S_OK);
    ASSERT_EQ(setProps(m.get(), {PropValue::ofString(PR_SENDER_NAME_W, name)}), S_OK);
    ComPtr<IUnknown> unk;
    ASSERT_EQ(m->OpenProperty(PR_SENDER_NAME_W, &IID_IStream, 2, 0, unk.put()), S_OK);
    // Borrows the reference held by unk, so it must not be used once unk is filled again at the
    // end of the test.
    auto* stream = static_cast<IStream*>(unk.get());
    std::u16string got;
    std::vector<char16_t> buf(16384);
    for (;;) {
        ULONG read = 0;
        ASSERT_EQ(stream->Read(buf.data(), 32768, &read), S_OK);
        // read counts bytes and the buffer holds two-byte characters, hence the half.
        got.append(buf.data(), read / 2);
        // A short read marks the end. A text that filled its last chunk exactly would take one
        // more round, with read at 0.
        if (read < 32768) break;
    }
    EXPECT_EQ(got, name);
    EXPECT_EQ(m->OpenProperty(PR_SENDER_EMAIL_ADDRESS_W, &IID_IStream, 2, 0, unk.put()), MAPI_E_NOT_FOUND);
}

TEST_F(MsgMessages, BodyKeepsAnRtfTwinThatRebuildsItAfterCopyWithoutTheText) {
    // Covers what RTF has to escape or encode: braces, a backslash, line breaks, a tab and two
    // characters outside ASCII.
    const std::u16string body = u"Dear team,\r\nthe {plan} is in C:\\work \u20ac and \u6f22.\r\n\tBye";
    Bytes id = addMessage(inbox.get(), u"report", 1, 0, body);
    ComPtr<IMessage> src = open(id);
    // Only the plain text was set; the store made this compressed RTF form from it.
    Bytes rtfData = binary(src.get(), PR_RTF_COMPRESSED);
    auto rtf = msgstore::rtf::decompress(rtfData);
    ASSERT_TRUE(rtf);
    EXPECT_NE(rtf->find("\\{plan\\}"), std::string::npos);

    ComPtr<IMessage> dst;
    ASSERT_EQ(child(subtree.get(), u"Drafts")->CreateMessage(nullptr, 0, dst.put()), S_OK);
    SizedSPropTagArray<2> exclude;
    // Only the plain text is held back, so the RTF form travels with the copy and is the source
    // for rebuilding it.
    exclude.aulPropTag[0] = PR_BODY_W;
    exclude.aulPropTag[1] = PR_ACCESS;
    SPropProblemArray* probs = nullptr;
    ASSERT_EQ(src->CopyTo(0, nullptr, exclude.get(), 0, nullptr, &IID_IMessage, dst.get(), MAPI_DIALOG, &probs), S_OK);
    msgstore::freeBuffer(probs);  // the computed values the copy could not set
    // The text is still absent at this point, which proves that the copy left it out and that the
    // save below brings it back.
    EXPECT_FALSE(prop(dst.get(), PR_BODY_W));
    ASSERT_EQ(dst->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    // Compares the whole text, so each escape has to survive the way into RTF and back.
    EXPECT_EQ(text(dst.get(), PR_BODY_W), body);
    EXPECT_EQ(text(dst.get(), PR_SUBJECT_W), u"report");
    EXPECT_NE(binary(dst.get(), PR_ENTRYID), id);

    // Changing the text later brings the RTF form along.
    ASSERT_EQ(setProps(dst.get(), {PropValue::ofString(PR_BODY_W, u"new text")}), S_OK);
    ASSERT_EQ(dst->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    // Looks for the new words in the RTF, because a form left over from the copy would still hold
    // the old body.
    auto rtf2 = msgstore::rtf::decompress(binary(dst.get(), PR_RTF_COMPRESSED));
    ASSERT_TRUE(rtf2);
    EXPECT_NE(rtf2->find("new text"), std::string::npos);
}

TEST_F(MsgMessages, CopyToLeavesOutExcludedRecipientsOrAttachments) {
    ComPtr<IMessage> m;
    ASSERT_EQ(inbox->CreateMessage(nullptr, 0, m.put()), S_OK);
    addRecipient(m.get(), u"Ann", MAPI_TO);
    addAttachment(m.get(), u"a.txt", Bytes{'h', 'i'});
    ASSERT_EQ(m->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    // Each pass leaves out one part and checks both: without recipients the To line is empty and
    // the attachment stays, without attachments "Ann" stays and PR_HASATTACH is false.
    for (ULONG excluded : {PR_MESSAGE_RECIPIENTS, PR_MESSAGE_ATTACHMENTS}) {
        ComPtr<IMessage> d;
        ASSERT_EQ(inbox->CreateMessage(nullptr, 0, d.put()), S_OK);
        SizedSPropTagArray<1> ex;
        ex.aulPropTag[0] = excluded;
        ASSERT_EQ(m->CopyTo(0, nullptr, ex.get(), 0, nullptr, &IID_IMessage, d.get(), 0, nullptr), S_OK);
        ASSERT_EQ(d->SaveChanges(0), S_OK);
        EXPECT_EQ(text(d.get(), PR_DISPLAY_TO_W), excluded == PR_MESSAGE_RECIPIENTS ? u"" : u"Ann");
        EXPECT_EQ(prop(d.get(), PR_HASATTACH)->asBool(), excluded != PR_MESSAGE_ATTACHMENTS);
    }
}

TEST_F(MsgMessages, ExchangeSenderResolvesThroughTheAddressBook) {
    Bytes user;
    ASSERT_EQ(msgstore::admin::addUser(u"Outlook", u"Eve Example", u"EX", u"/o=Org/ou=Site/cn=Recipients/cn=eve",
                                       u"eve@example.org", &user),
              S_OK);
    ComPtr<IAddrBook> ab;
    ASSERT_EQ(session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, ab.put()), S_OK);
    ULONG type = 0;
    IUnknown* obj = nullptr;
    ASSERT_EQ(ab->OpenEntry(static_cast<ULONG>(user.size()), asEid(user), nullptr, MAPI_BEST_ACCESS, &type, &obj), S_OK);
    EXPECT_EQ(type, MAPI_MAILUSER);
    ComPtr<IMailUser> mu(static_cast<IMailUser*>(obj));
    EXPECT_EQ(text(mu.get(), PR_SMTP_ADDRESS_W), u"eve@example.org");
    // For an EX user this property holds the directory name, so the internet address has to come
    // from PR_SMTP_ADDRESS_W.
    EXPECT_EQ(text(mu.get(), PR_EMAIL_ADDRESS_W), u"/o=Org/ou=Site/cn=Recipients/cn=eve");
    // An id from another provider is not the address book's.
    Bytes folderId = binary(inbox.get(), PR_ENTRYID);
    // A folder id is 28 bytes long too, so it is refused for what it contains and not for its
    // length.
    EXPECT_EQ(ab->OpenEntry(28, asEid(folderId), nullptr, 0, &type, &obj), MAPI_E_UNKNOWN_ENTRYID);
    Bytes missing = user;
    // Flips one bit behind the first 20 bytes. The id still belongs to the address book but names
    // no entry, so the answer changes from unknown id to not found.
    missing[20] ^= 0x40;
    EXPECT_EQ(ab->OpenEntry(28, asEid(missing), nullptr, 0, &type, &obj), MAPI_E_NOT_FOUND);
}
