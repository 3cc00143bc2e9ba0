// Message files: export and import through messages on structured storages, read back by
// independent tools, and malformed files refused.
#include <fstream>

#include "StoreFixture.h"
#include "msgstore/api/MsgFileExclusions.h"
#include "msgstore/msgfile/CompoundFile.h"
#include "msgstore/msgfile/StorageApi.h"
#include "msgstore/msgfile/StorageImpl.h"
#include "platform/text/Utf.h"

using namespace msgtest;
using msgstore::PropValue;

namespace {

// A FILETIME count of 100 ns ticks. SetUp adds 600000000 ticks, which is 60 seconds, for the
// delivery time, so a copy that mixed up the two times would not compare equal.
constexpr std::uint64_t kSent = 0x01D9B5C0A0000000ull;

// Lets a test that depends on an outside reader skip itself, not fail, on a machine without that
// program.
bool toolMissing(const std::string& path) { return !testenv::exists(path); }

} // namespace

// Each test starts with one saved inbox message that has a recipient and an attachment. exportTo
// copies it into a message opened on a new storage, and importFrom copies such a message into a
// folder. Both rest on IMessage::CopyTo and differ in direction and in the exclusion list they
// pass.
class MsgFiles : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ComPtr<IMessage> m;
        ASSERT_EQ(inbox->CreateMessage(nullptr, 0, m.put()), S_OK);
        // Only the plain body is set. The compressed RTF that a later test finds in the export has
        // to be derived from it.
        ASSERT_EQ(setProps(m.get(), {PropValue::ofString(PR_SUBJECT_W, u"Quarterly numbers"),
                                     PropValue::ofString(PR_MESSAGE_CLASS_W, u"IPM.Note"),
                                     PropValue::ofString(PR_SENDER_NAME_W, u"Ann Sender"),
                                     PropValue::ofString(PR_SENDER_EMAIL_ADDRESS_W, u"ann@example.org"),
                                     PropValue::ofString(PR_SENDER_ADDRTYPE_W, u"SMTP"),
                                     PropValue::ofString(PR_SENT_REPRESENTING_NAME_W, u"Ann Sender"),
                                     PropValue::ofString(PR_SENT_REPRESENTING_EMAIL_ADDRESS_W, u"ann@example.org"),
                                     PropValue::ofString(PR_SENT_REPRESENTING_ADDRTYPE_W, u"SMTP"),
                                     PropValue::ofTime(PR_CLIENT_SUBMIT_TIME, kSent),
                                     PropValue::ofTime(PR_MESSAGE_DELIVERY_TIME, kSent + 600000000),
                                     PropValue::ofLong(PR_MESSAGE_FLAGS, MSGFLAG_READ),
                                     PropValue::ofString(PR_BODY_W, body)}),
                  S_OK);
        std::vector<PropValue> r{PropValue::ofString(PR_DISPLAY_NAME_W, u"Bob Receiver"),
                                 PropValue::ofString(PR_EMAIL_ADDRESS_W, u"bob@example.org"),
                                 PropValue::ofString(PR_ADDRTYPE_W, u"SMTP"),
                                 PropValue::ofString(PR_SMTP_ADDRESS_W, u"bob@example.org"),
                                 PropValue::ofLong(PR_RECIPIENT_TYPE, MAPI_TO)};
        std::vector<SPropValue> arr(r.size());
        void* parent = nullptr;
        // This one-byte buffer carries no data. It is the owner handed to toSPropValue, so that
        // one freeBuffer call releases whatever was allocated under it.
        msgstore::allocateBuffer(1, &parent);
        for (std::size_t i = 0; i < r.size(); ++i) msgstore::toSPropValue(r[i], arr[i], parent);
        // The single entry points at the five values in arr, which may in turn point into parent's
        // memory. Both therefore have to live until ModifyRecipients returns.
        ADRLIST list{1, {{0, static_cast<ULONG>(arr.size()), arr.data()}}};
        ASSERT_EQ(m->ModifyRecipients(0, &list), S_OK);
        msgstore::freeBuffer(parent);
        ULONG num = 0;
        ComPtr<IAttach> a;
        ASSERT_EQ(m->CreateAttach(nullptr, 0, &num, a.put()), S_OK);
        ASSERT_EQ(setProps(a.get(), {PropValue::ofLong(PR_ATTACH_METHOD, ATTACH_BY_VALUE),
                                     PropValue::ofString(PR_ATTACH_LONG_FILENAME_W, u"numbers.csv"),
                                     PropValue::ofBinary(PR_ATTACH_DATA_BIN, attachment)}),
                  S_OK);
        // Saving goes from the inside out: an attachment's changes reach the store only through a
        // later save of its message.
        ASSERT_EQ(a->SaveChanges(0), S_OK);
        // KEEP_OPEN_READWRITE keeps the message usable as the source of exports and lets a test
        // change its subject afterwards.
        ASSERT_EQ(m->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
        source = m;
        file = home.home.home() + "/export.msg";
    }

    // What the mail library does to write a message file.
    HRESULT exportTo(const std::string& path) {
        std::u16string p = platform::fromUtf8(path);
        // The 4096 asks for large sectors. The tests check it in the raw header, in the file
        // length and through olefile.
        STGOPTIONS opts{1, 0, 4096, nullptr};
        void* stgOut = nullptr;
        // STGM_CREATE lets a second export replace the first. STGM_TRANSACTED holds all changes
        // back until the Commit at the end, so an early return leaves them uncommitted.
        HRESULT hr = msgstore::createStorage(p.c_str(), STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE, STGFMT_DOCFILE,
                                             &opts, &IID_IStorage, &stgOut);
        if (FAILED(hr)) return hr;
        ComPtr<IStorage> stg(static_cast<IStorage*>(stgOut));
        ComPtr<IMessage> out;
        // With IMSG_NO_ISTG_COMMIT, saving the message does not commit the storage, which is why
        // this method calls Commit itself.
        hr = msgstore::openMessageOnStorage(stg.get(), IMSG_NO_ISTG_COMMIT, out.put());
        if (FAILED(hr)) return hr;
        hr = msgstore::writeClass(stg.get(), &CLSID_MailMessage);
        if (FAILED(hr)) return hr;
        auto ex = msgFileExportExclusions();
        SPropProblemArray* probs = nullptr;
        // CopyTo may succeed and still report single properties in probs. That list is released
        // before hr is examined, so the failing return does not leak it, and the tests judge the
        // copy by its content.
        hr = source->CopyTo(0, nullptr, ex.get(), 0, nullptr, &IID_IMessage, out.get(), MAPI_DIALOG, &probs);
        msgstore::freeBuffer(probs);
        if (FAILED(hr)) return hr;
        // The order matters: SaveChanges writes the message into the storage, and only then can
        // Commit carry it to the file.
        hr = out->SaveChanges(KEEP_OPEN_READWRITE);
        if (FAILED(hr)) return hr;
        return stg->Commit(0);
    }

    // What the mail library does to import one.
    HRESULT importFrom(const std::string& path, IMAPIFolder* folder, Bytes& newId) {
        ComPtr<IStorage> stg;
        std::u16string p = platform::fromUtf8(path);
        // Opened for writing but never committed, so an import leaves the file as it was.
        HRESULT hr = msgstore::openStorage(p.c_str(), STGM_TRANSACTED | STGM_READWRITE, stg.put());
        if (FAILED(hr)) return hr;
        ComPtr<IMessage> fileMsg;
        hr = msgstore::openMessageOnStorage(stg.get(), IMSG_NO_ISTG_COMMIT, fileMsg.put());
        if (FAILED(hr)) return hr;
        ComPtr<IMessage> created;
        // The target is a new message in the folder and not a restored one, hence an entry id that
        // differs from the source's.
        hr = folder->CreateMessage(nullptr, 0, created.put());
        if (FAILED(hr)) return hr;
        auto ex = msgFileImportExclusions();
        SPropProblemArray* probs = nullptr;
        hr = fileMsg->CopyTo(0, nullptr, ex.get(), 0, nullptr, &IID_IMessage, created.get(), 0, &probs);
        msgstore::freeBuffer(probs);
        if (FAILED(hr)) return hr;
        hr = created->SaveChanges(KEEP_OPEN_READWRITE);
        // Assigned even if the save failed, and left untouched by the earlier returns, so callers
        // must check the result before they use newId.
        newId = binary(created.get(), PR_ENTRYID);
        return hr;
    }

    // Lines end in CR LF because the RTF form turns a bare line feed into CR LF. With bare ones,
    // the rebuilt body would differ from this constant.
    const std::u16string body = u"Hello Bob,\r\nthe numbers are attached.\r\nRegards, Ann";
    const Bytes attachment = Bytes{'a', ',', 'b', '\n', '1', ',', '2', '\n'};
    ComPtr<IMessage> source;
    std::string file;
};

TEST_F(MsgFiles, ExportThenImportKeepsContentWithANewEntryId) {
    ASSERT_EQ(exportTo(file), S_OK);
    ComPtr<IMAPIFolder> target = newFolder(inbox.get(), u"Imported");
    Bytes newId;
    ASSERT_EQ(importFrom(file, target.get(), newId), S_OK);
    // Guards the literal 28 passed to OpenEntry below.
    ASSERT_EQ(newId.size(), 28u);
    EXPECT_NE(newId, binary(source.get(), PR_ENTRYID));
    ULONG type = 0;
    IUnknown* obj = nullptr;
    ASSERT_EQ(target->OpenEntry(28, asEid(newId), nullptr, 0, &type, &obj), S_OK);
    ComPtr<IMessage> copy(static_cast<IMessage*>(obj));
    // SetUp never sets PR_DISPLAY_TO_W. It is computed from the recipients, so comparing it checks
    // that Bob came along too.
    for (ULONG tag : {PR_SUBJECT_W, PR_SENDER_NAME_W, PR_SENDER_EMAIL_ADDRESS_W, PR_DISPLAY_TO_W})
        EXPECT_EQ(text(copy.get(), tag), text(source.get(), tag)) << std::hex << tag;
    EXPECT_EQ(text(copy.get(), PR_BODY_W), body);  // rebuilt from the compressed RTF
    EXPECT_EQ(binary(copy.get(), PR_CLIENT_SUBMIT_TIME), binary(source.get(), PR_CLIENT_SUBMIT_TIME));
    EXPECT_EQ(binary(copy.get(), PR_MESSAGE_DELIVERY_TIME), binary(source.get(), PR_MESSAGE_DELIVERY_TIME));
    // The copy has to name the folder it was created in and not the inbox, where the source lives.
    EXPECT_EQ(binary(copy.get(), PR_PARENT_ENTRYID), binary(target.get(), PR_ENTRYID));
    ComPtr<IAttach> a;
    ASSERT_EQ(copy->OpenAttach(0, nullptr, 0, a.put()), S_OK);
    EXPECT_EQ(binary(a.get(), PR_ATTACH_DATA_BIN), attachment);
    EXPECT_EQ(text(a.get(), PR_ATTACH_LONG_FILENAME_W), u"numbers.csv");
}

TEST_F(MsgFiles, FileIsACompoundFileWithLargeSectorsAndTheMessageClass) {
    ASSERT_EQ(exportTo(file), S_OK);
    Bytes raw = testenv::readBytes(file);
    // Checked first because the next lines read the header at fixed offsets.
    ASSERT_GE(raw.size(), 4096u);
    EXPECT_EQ(msgstore::getU16(raw.data() + 0x1A), 4);     // major version
    EXPECT_EQ(msgstore::getU16(raw.data() + 0x1E), 12);    // 4096-byte sectors
    EXPECT_EQ(raw.size() % 4096, 0u);
    msgstore::StorageNode root;
    ASSERT_EQ(msgstore::readCompoundFile(raw, root), S_OK);
    EXPECT_EQ(root.clsid, msgstore::clsidBytes(CLSID_MailMessage));
    // Names follow a pattern: the number after # is a zero-based index in eight hex digits, and a
    // __substg1.0_ name ends in the property tag, so 0037001F is id 0x0037 with the Unicode string
    // type 0x001F.
    EXPECT_TRUE(root.find("__properties_version1.0"));
    EXPECT_TRUE(root.find("__recip_version1.0_#00000000"));
    EXPECT_TRUE(root.find("__attach_version1.0_#00000000"));
    EXPECT_TRUE(root.find("__substg1.0_0037001F"));
    // The copy left the plain text out; the file rebuilt it from the compressed RTF that went along.
    EXPECT_TRUE(root.find("__substg1.0_10090102"));
    const msgstore::StorageNode* text = root.find("__substg1.0_1000001F");
    ASSERT_TRUE(text);
    EXPECT_EQ(msgstore::fromUtf16Bytes(text->data.data(), text->data.size()), body);

    // An export over an existing file replaces it.
    ASSERT_EQ(setProps(source.get(), {PropValue::ofString(PR_SUBJECT_W, u"Second")}), S_OK);
    ASSERT_EQ(exportTo(file), S_OK);
    // Reading into the same root replaces the tree, so the pointer named text above must not be
    // used from here on.
    ASSERT_EQ(msgstore::readCompoundFilePath(file, root), S_OK);
    const msgstore::StorageNode* subj = root.find("__substg1.0_0037001F");
    ASSERT_TRUE(subj);
    EXPECT_EQ(msgstore::fromUtf16Bytes(subj->data.data(), subj->data.size()), u"Second");
}

TEST_F(MsgFiles, OlefileSeesTheSectorSizeAndClassId) {
    const std::string python = "/usr/bin/python3";
    // The interpreter alone is not enough, so a trial import tells whether the module is there.
    // With no interpreter the first condition ends the check and nothing is started.
    if (toolMissing(python) || testenv::runProcess(python, {"-c", "import olefile"}) != 0)
        GTEST_SKIP() << "python3-olefile is not installed (scripts/install-deps.sh installs it)";
    ASSERT_EQ(exportTo(file), S_OK);
    std::string out;
    // After -c the next argument arrives as sys.argv[1]. The script prints the sector size and
    // class id on one line and the decoded subject on the next, which the exact comparison below
    // relies on.
    int rc = testenv::runProcess(
        python,
        {"-c",
         "import sys, olefile\n"
         "o = olefile.OleFileIO(sys.argv[1])\n"
         "print(o.sector_size, o.root.clsid)\n"
         "print(o.openstream('__substg1.0_0037001F').read().decode('utf-16-le'))\n",
         file},
        {}, &out);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "4096 00020D0B-0000-0000-C000-000000000046\nQuarterly numbers\n");
}

TEST_F(MsgFiles, MsgconvertReadsSubjectSenderAndBody) {
    const std::string tool = "/usr/bin/msgconvert";
    if (toolMissing(tool)) GTEST_SKIP() << "msgconvert is not installed (libemail-outlook-message-perl)";
    ASSERT_EQ(exportTo(file), S_OK);
    std::string out, err;
    // The dash sends the converted mail to standard output, and the error text is kept apart for
    // the failure message.
    int rc = testenv::runProcess(tool, {"--outfile", "-", file}, {}, &out, &err);
    ASSERT_EQ(rc, 0) << err;
    // Other headers are the tool's own choice, so only fragments are looked for and not the whole
    // output.
    EXPECT_NE(out.find("Subject: Quarterly numbers"), std::string::npos) << out;
    EXPECT_NE(out.find("ann@example.org"), std::string::npos) << out;
    EXPECT_NE(out.find("the numbers are attached."), std::string::npos) << out;
}

TEST_F(MsgFiles, MissingAndMalformedFilesAreRefused) {
    ComPtr<IStorage> stg;
    std::u16string missing = platform::fromUtf8(home.home.home() + "/none.msg");
    EXPECT_EQ(msgstore::openStorage(missing.c_str(), STGM_READWRITE, stg.put()), STG_E_FILENOTFOUND);

    ASSERT_EQ(exportTo(file), S_OK);
    const Bytes good = testenv::readBytes(file);
    // Takes a copy, so each case can spoil its own bytes. Only MAPI_E_CORRUPT_DATA counts; a
    // different error code fails the test as well.
    auto refused = [&](Bytes bad) {
        msgstore::StorageNode root;
        return msgstore::readCompoundFile(bad, root) == MAPI_E_CORRUPT_DATA;
    };
    EXPECT_TRUE(refused(Bytes(good.begin(), good.begin() + 4096)));  // header only
    // Long enough for a 512-byte header, but without the compound file signature.
    EXPECT_TRUE(refused(Bytes(600, 0x41)));
    Bytes badShift = good;
    // The field is a power of two: 30 would mean sectors of 1 GiB where 12 means 4096 bytes.
    badShift[0x1E] = 30;
    EXPECT_TRUE(refused(badShift));
    Bytes tooManyFat = good;
    // Sets the lowest and highest byte of the FAT sector count. With zeros between them it reads
    // 0x7F0000FF, over two billion sectors, far more than the file can hold.
    tooManyFat[0x2C] = 0xFF;
    tooManyFat[0x2F] = 0x7F;
    EXPECT_TRUE(refused(tooManyFat));
    // A FAT whose first entry points at itself: the directory chain loops.
    Bytes loop = good;
    // The header gives the number of the first FAT sector at 0x4C and of the first directory
    // sector at 0x30.
    std::uint32_t fat0 = msgstore::getU32(good.data() + 0x4C);
    std::uint32_t dir = msgstore::getU32(good.data() + 0x30);
    // Sector n starts at (n + 1) * 4096 because the header fills the first block, and each FAT
    // entry takes 4 bytes. With fat0 = 0 and dir = 1 the entry would be at 4100. This holds while
    // dir is below 1024, the number of entries in one FAT sector.
    std::size_t at = (fat0 + 1) * 4096 + 4 * dir;
    loop[at] = static_cast<std::uint8_t>(dir);
    loop[at + 1] = static_cast<std::uint8_t>(dir >> 8);
    loop[at + 2] = loop[at + 3] = 0;
    EXPECT_TRUE(refused(loop));

    // A well-formed compound file whose property stream has a broken length.
    msgstore::StorageNode root;
    ASSERT_EQ(msgstore::readCompoundFile(good, root), S_OK);
    // The stream is a 32-byte header plus 16-byte entries, so cutting 3 bytes leaves a partial
    // entry. The container itself stays valid: openStorage below succeeds and the refusal comes
    // from opening the message.
    for (auto& c : root.children)
        if (c.name == "__properties_version1.0") c.data.resize(c.data.size() - 3);
    std::string brokenPath = home.home.home() + "/broken.msg";
    ASSERT_EQ(msgstore::writeCompoundFile(brokenPath, root, 4096), S_OK);
    std::u16string broken = platform::fromUtf8(brokenPath);
    ASSERT_EQ(msgstore::openStorage(broken.c_str(), STGM_READWRITE, stg.put()), S_OK);
    ComPtr<IMessage> m;
    EXPECT_EQ(msgstore::openMessageOnStorage(stg.get(), 0, m.put()), MAPI_E_CORRUPT_DATA);
}
