// Reading message files other programs wrote: named properties and embedded messages from
// their storages, a listed property without its value stream skipped with a warning, and
// every refusal saying which stream or tag broke which bound.
#include <functional>

#include "MsgTestUtil.h"
#include "msgstore/msgfile/CompoundFile.h"
#include "msgstore/msgfile/ReadNotes.h"
#include "msgstore/msgfile/StorageApi.h"
#include "platform/text/Utf.h"
#include "support/MailMessages.h"

using namespace msgtest;
using msgstore::PropValue;
using msgstore::StorageNode;

namespace {

using mailmsg::kOwnSet;

// Ids of named properties are assigned through a message's name mapping and are not fixed, so
// tests look the tag up instead of using a constant. The lambda tells the shared helper how to
// free what the lookup returns.
ULONG named(IMAPIProp* obj, const GUID& set, const std::u16string& name, ULONG lid, ULONG type) {
    return mailmsg::namedTag(obj, set, name, lid, type, [](void* p) { msgstore::freeBuffer(p); });
}

// Opens a message file as the mail library does; the result of opening its message.
HRESULT openFile(const std::string& path, ComPtr<IMessage>& m) {
    // The local stg is released on return while callers go on using the message, so the message
    // has to keep the storage alive itself.
    std::u16string p = platform::fromUtf8(path);
    ComPtr<IStorage> stg;
    HRESULT hr = msgstore::openStorage(p.c_str(), STGM_TRANSACTED | STGM_READWRITE, stg.put());
    if (FAILED(hr)) return hr;
    return msgstore::openMessageOnStorage(stg.get(), IMSG_NO_ISTG_COMMIT, m.put());
}

// Works on files alone, without a profile or store. SetUp writes one sound file and reads it back
// as the tree good. A test then copies that tree, damages the copy and passes it to reopen, which
// writes it to a second path, so the sound file stays as it was.
class MsgReading : public ::testing::Test {
protected:
    void SetUp() override {
        // A file with a categories list, a numeric and a string-named property, and a message
        // holding a message.
        std::u16string p = platform::fromUtf8(file);
        STGOPTIONS opts{1, 0, 4096, nullptr};
        void* out = nullptr;
        ASSERT_EQ(msgstore::createStorage(p.c_str(), STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE, STGFMT_DOCFILE,
                                          &opts, &IID_IStorage, &out),
                  S_OK);
        ComPtr<IStorage> stg(static_cast<IStorage*>(out));
        ComPtr<IMessage> m;
        ASSERT_EQ(msgstore::openMessageOnStorage(stg.get(), IMSG_NO_ISTG_COMMIT, m.put()), S_OK);
        std::vector<Bytes> keywords{msgstore::utf16Bytes(u"Finance")};
        // The order in which the names are first used matters to the refusal cases: Keywords
        // becomes entry 0 of the name table, 0x8506 entry 1 and x-ticket entry 2.
        ASSERT_EQ(setProps(m.get(), {PropValue::ofString(PR_SUBJECT_W, u"Outer"),
                                     PropValue{named(m.get(), PS_PUBLIC_STRINGS, u"Keywords", 0, PT_UNICODE | MV_FLAG),
                                               msgstore::joinMulti(keywords)},
                                     PropValue::ofLong(named(m.get(), PSETID_Common, u"", 0x8506, PT_LONG), 7),
                                     PropValue::ofString(named(m.get(), kOwnSet, u"x-ticket", 0, PT_UNICODE), u"T-9")}),
                  S_OK);
        ULONG num = 0;
        ComPtr<IAttach> a;
        ASSERT_EQ(m->CreateAttach(nullptr, 0, &num, a.put()), S_OK);
        ASSERT_EQ(setProps(a.get(), {PropValue::ofLong(PR_ATTACH_METHOD, ATTACH_EMBEDDED_MSG)}), S_OK);
        IUnknown* obj = nullptr;
        // MAPI_CREATE makes the inner message, as the attachment holds none yet.
        ASSERT_EQ(a->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY, &obj), S_OK);
        ComPtr<IMessage> inner(static_cast<IMessage*>(obj));
        // Uses the same set and name as the outer message but another value, so a test can tell
        // whether both levels share one name entry.
        ASSERT_EQ(setProps(inner.get(), {PropValue::ofString(PR_SUBJECT_W, u"Inner"),
                                         PropValue::ofString(named(inner.get(), kOwnSet, u"x-ticket", 0, PT_UNICODE),
                                                             u"T-10")}),
                  S_OK);
        // Saved from the innermost object outwards, then committed. Each save only hands its data
        // to the level above, and the file is complete only after Commit.
        ASSERT_EQ(inner->SaveChanges(0), S_OK);
        ASSERT_EQ(a->SaveChanges(0), S_OK);
        ASSERT_EQ(m->SaveChanges(0), S_OK);
        ASSERT_EQ(stg->Commit(0), S_OK);
        // Has to follow the Commit, because the tree is read from the file on disk and not from
        // the open storage.
        ASSERT_EQ(msgstore::readCompoundFilePath(file, good), S_OK);
    }

    // Writes `root` to a second file and opens its message.
    HRESULT reopen(const StorageNode& root, ComPtr<IMessage>& m) {
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(msgstore::writeCompoundFile(changed, root, 4096), S_OK);
        return openFile(changed, m);
    }

    // Returns a reference into the tree so that callers can damage it in place. If the name is
    // absent, the test is marked failed and n itself is returned, which keeps the reference valid.
    static StorageNode& child(StorageNode& n, const std::string& name) {
        for (StorageNode& c : n.children)
            if (c.name == name) return c;
        ADD_FAILURE() << "no " << name;
        return n;
    }
    // Looks at direct children only, and a name that is not there is no error. Erasing moves the
    // siblings, so references obtained earlier from the same list must not be used afterwards.
    static void remove(StorageNode& n, const std::string& name) {
        std::erase_if(n.children, [&](const StorageNode& c) { return c.name == name; });
    }

    // Declared before the two paths because their initialisers call it.
    testenv::ScopedHome home;
    const std::string file = home.home() + "/named.msg", changed = home.home() + "/changed.msg";
    StorageNode good;
};

} // namespace

TEST_F(MsgReading, NamedPropertiesAndEmbeddedMessagesComeFromTheirStorages) {
    const StorageNode* names = good.find("__nameid_version1.0");
    ASSERT_TRUE(names);
    // Only the sets other than PS_MAPI and PS_PUBLIC_STRINGS go into the GUID stream.
    EXPECT_EQ(names->find("__substg1.0_00020102")->data.size(), 32u);
    // Three names of 8 bytes each. The x-ticket of the inner message adds no fourth entry.
    EXPECT_EQ(names->find("__substg1.0_00030102")->data.size(), 3u * 8);
    const StorageNode* attach = good.find("__attach_version1.0_#00000000");
    // The type 000D marks an object, so this child is a storage with the inner message's own
    // streams inside and not a single value.
    ASSERT_TRUE(attach && attach->find("__substg1.0_3701000D"));
    EXPECT_TRUE(attach->find("__substg1.0_3701000D")->find("__substg1.0_0037001F"));

    ComPtr<IMessage> m;
    ASSERT_EQ(openFile(file, m), S_OK);
    EXPECT_TRUE(msgstore::lastReadNotes().warnings.empty());
    ULONG ticket = named(m.get(), kOwnSet, u"x-ticket", 0, PT_UNICODE);
    EXPECT_EQ(text(m.get(), ticket), u"T-9");
    EXPECT_EQ(prop(m.get(), named(m.get(), PSETID_Common, u"", 0x8506, PT_LONG))->asLong(), 7);
    ComPtr<IAttach> a;
    ASSERT_EQ(m->OpenAttach(0, nullptr, 0, a.put()), S_OK);
    IUnknown* obj = nullptr;
    // Opened without MAPI_CREATE this time, so the inner message has to come from the file.
    ASSERT_EQ(a->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, &obj), S_OK);
    ComPtr<IMessage> inner(static_cast<IMessage*>(obj));
    EXPECT_EQ(text(inner.get(), PR_SUBJECT_W), u"Inner");
    EXPECT_EQ(text(inner.get(), ticket), u"T-10");  // the file's one mapping serves every level
}

TEST_F(MsgReading, AListedPropertyWithoutItsValueStreamIsSkippedWithAWarning) {
    // Only the value streams are removed. The entries in both property streams still list the
    // subject, and that mismatch is what the reader has to cope with.
    StorageNode root = good;
    remove(root, "__substg1.0_0037001F");
    remove(child(child(root, "__attach_version1.0_#00000000"), "__substg1.0_3701000D"), "__substg1.0_0037001F");
    ComPtr<IMessage> m;
    ASSERT_EQ(reopen(root, m), S_OK);
    EXPECT_EQ(text(m.get(), PR_SUBJECT_W), u"<missing>");
    const auto& warnings = msgstore::lastReadNotes().warnings;
    // One warning for each level, the outer message first. The path in the second tells which
    // message lost its subject.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "skipped property 0x0037001F of message: its value stream __substg1.0_0037001F is missing");
    EXPECT_NE(warnings[1].find("skipped property 0x0037001F of message/__attach_version1.0_#00000000/"
                               "__substg1.0_3701000D"),
              std::string::npos)
        << warnings[1];
}

TEST_F(MsgReading, EveryRefusalSaysWhatWasWrong) {
    struct Case {
        const char* name;
        std::function<void(StorageNode&)> spoil;
        std::string reason;
    };
    // The explicit reference return types here and below are needed: without them the lambdas
    // would return copies, and a case would spoil a copy while the tree stayed sound.
    auto nameid = [](StorageNode& r) -> StorageNode& { return child(r, "__nameid_version1.0"); };
    auto embedded = [](StorageNode& r) -> StorageNode& {
        return child(child(r, "__attach_version1.0_#00000000"), "__substg1.0_3701000D");
    };
    // The numbers follow from the layouts. 40 bytes are the 32-byte header and half an entry. Name
    // entry 2 starts at 2 * 8 = 16 and its second word at 16 + 4, where the lowest bit tells the
    // kind of name and the GUID index lies above it, hence 9 << 1. The string stream has 40 bytes
    // because each of the two 8-character names takes a 4-byte length and 16 bytes of text.
    const std::vector<Case> cases = {
        {"no message in the file", [](StorageNode& r) { remove(r, "__properties_version1.0"); },
         "message: no __properties_version1.0 stream"},
        {"property stream cut", [](StorageNode& r) { child(r, "__properties_version1.0").data.resize(40); },
         "message/__properties_version1.0: 40 bytes are not a 32-byte header and 16-byte entries"},
        {"GUID stream cut", [&](StorageNode& r) { child(nameid(r), "__substg1.0_00020102").data.resize(15); },
         "__nameid_version1.0: GUID stream of 15 bytes is not a multiple of 16"},
        {"GUID index beyond the stream",
         [&](StorageNode& r) { child(nameid(r), "__substg1.0_00030102").data[4 + 16] = 9 << 1; },
         "__nameid_version1.0: entry 2: GUID index 9 beyond the 2 GUIDs of the GUID stream"},
        {"name outside the string stream",
         [&](StorageNode& r) { child(nameid(r), "__substg1.0_00030102").data[0] = 200; },
         "__nameid_version1.0: entry 0: string offset 200 outside the string stream of 40 bytes"},
        {"embedded message without a property stream",
         [&](StorageNode& r) { remove(embedded(r), "__properties_version1.0"); },
         "message/__attach_version1.0_#00000000/__substg1.0_3701000D: no __properties_version1.0 stream"},
        {"embedded messages nested too deep",
         [&](StorageNode& r) {
             // Each level holds the attachment of the level above: 33 levels.
             StorageNode level = child(r, "__attach_version1.0_#00000000");
             // level starts with one embedded message and each turn wraps it in another, so 32
             // turns give 33, exactly one more than the limit.
             for (int i = 0; i < 32; ++i) {
                 // Copied afresh from r, which is changed only after the loop, so each turn adds a
                 // single level.
                 StorageNode outer = child(r, "__attach_version1.0_#00000000");
                 StorageNode& msg = child(outer, "__substg1.0_3701000D");
                 remove(msg, "__attach_version1.0_#00000000");
                 msg.children.push_back(level);
                 level = outer;
             }
             child(r, "__attach_version1.0_#00000000") = level;
         },
         "embedded messages nested deeper than 32"},
        {"a GUID value of 5 bytes",
         [](StorageNode& r) {
             // Appends a whole 16-byte entry: tag, flags, then zeros. The property stream keeps a
             // valid length, and the only fault left is the value stream of 5 bytes where the type
             // 0048 needs 16.
             Bytes& ps = child(r, "__properties_version1.0").data;
             Bytes entry;
             msgstore::putU32(entry, 0x66660048);
             msgstore::putU32(entry, 6);
             entry.resize(16, 0);
             ps.insert(ps.end(), entry.begin(), entry.end());
             r.addStream("__substg1.0_66660048", Bytes(5, 1));
         },
         "message: __substg1.0_66660048 holds 5 bytes, a GUID has 16"},
    };
    // Each case gets its own copy of the sound tree, so damage does not add up. EXPECT lets the
    // remaining cases run after a failure, and the trace names the one concerned.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageNode root = good;
        c.spoil(root);
        ComPtr<IMessage> m;
        EXPECT_EQ(reopen(root, m), MAPI_E_CORRUPT_DATA);
        EXPECT_NE(msgstore::lastReadNotes().error.find(c.reason), std::string::npos) << msgstore::lastReadNotes().error;
    }

    // A broken compound file is refused before the message is read, and says so too.
    Bytes raw = testenv::readBytes(file);
    // Only the sector shift changes while the version stays 4, so the two no longer match.
    // openStorage already refuses this file, which is why the reason names the header and no
    // message path.
    raw[0x1E] = 30;
    testenv::writeBytes(changed, raw);
    ComPtr<IMessage> m;
    EXPECT_EQ(openFile(changed, m), MAPI_E_CORRUPT_DATA);
    EXPECT_EQ(msgstore::lastReadNotes().error, "header: version 4 with sector shift 30 (3/9 or 4/12 expected)");
}
