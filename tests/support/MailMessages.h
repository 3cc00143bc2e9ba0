#pragma once
// Whole messages for the mail tests, through the message-store service as the mail library
// loads it: message files written and read directly (as another program would make them), a
// message with every kind of content the mail copy must keep, and a property-by-property image
// of a message (named properties by name, embedded messages inside their attachments) for
// comparing two messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiTags.h"
#include "msgstore/api/MsgStoreLibrary.h"
#include "msgstore/core/ComObject.h"
#include "msgstore/core/MapiAlloc.h"
#include "msgstore/core/NameMap.h"
#include "msgstore/core/PropCodec.h"
#include "msgstore/core/RtfCompression.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

namespace mailmsg {

using namespace mapi;
using msgstore::Bytes;
using msgstore::ComPtr;
using msgstore::PropValue;

constexpr ULONG PR_BODY_A = 0x1000001E;
constexpr ULONG PR_SUBJECT_A = 0x0037001E;
// PSETID_Common's reminder-set flag and a property set of our own for a string-named property.
constexpr ULONG kLidReminderSet = 0x8503;
constexpr GUID kOwnSet = {0x6ED8DA90, 0x450B, 0x101B, {0x98, 0xDA, 0x00, 0xAA, 0x00, 0x3F, 0x13, 0x05}};

inline std::string hex(const Bytes& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t x : b) {
        s += d[x >> 4];
        s += d[x & 15];
    }
    return s;
}

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
// The bytes of a hex text, as a string.
inline std::string unhex(const std::string& h) {
    std::string s;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) s.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return s;
}

// The tag of a named property (by name, or by number when `name` is empty) in the store or file
// of `obj`, made when it has none. `freeBuffer` gives the service's buffer back.
template <class Free>
ULONG namedTag(IMAPIProp* obj, const GUID& set, const std::u16string& name, ULONG lid, ULONG type, Free freeBuffer) {
    GUID g = set;
    std::u16string text = name;
    MAPINAMEID id{&g, name.empty() ? MNID_ID : MNID_STRING, {}};
    if (name.empty()) id.Kind.lID = static_cast<LONG>(lid);
    else id.Kind.lpwstrName = text.data();
    MAPINAMEID* ids[] = {&id};
    SPropTagArray* tags = nullptr;
    EXPECT_EQ(obj->GetIDsFromNames(1, ids, MAPI_CREATE, &tags), S_OK);
    ULONG tag = tags ? PROP_TAG(type, PROP_ID(tags->aulPropTag[0])) : 0;
    freeBuffer(tags);
    return tag;
}

// The loaded service and a session on the default profile.
class Service {
public:
    Service() {
        std::string error;
        lib_ = msgstore::MsgStoreLibrary::load(&error);
        if (!lib_) {
            ADD_FAILURE() << error;
            return;
        }
        MAPIINIT_0 init{0, 0};
        EXPECT_EQ(lib_->MAPIInitialize(&init), S_OK);
        EXPECT_EQ(lib_->MAPILogonEx(0, nullptr, nullptr, MAPI_USE_DEFAULT, session_.put()), S_OK);
    }
    ~Service() {
        if (session_) session_->Logoff(0, 0, 0);
        session_ = {};
        if (lib_) lib_->MAPIUninitialize();
    }
    msgstore::MsgStoreLibrary& lib() { return *lib_; }

    // A message or folder by the hex entry id the tool and the listings give.
    template <class T>
    ComPtr<T> open(const std::string& hexId) {
        Bytes id = testenv::hexBytes(spaced(hexId));
        ULONG type = 0;
        IUnknown* obj = nullptr;
        EXPECT_EQ(session_->OpenEntry(static_cast<ULONG>(id.size()), reinterpret_cast<const ENTRYID*>(id.data()), nullptr,
                                      MAPI_BEST_ACCESS, &type, &obj),
                  S_OK)
            << hexId;
        return ComPtr<T>(static_cast<T*>(obj));
    }

    // A message file written through the service as another program writes one: `fill` sets
    // the message, then it is saved into the file.
    template <class Fill>
    void writeFile(const std::string& path, Fill fill) {
        std::u16string p = platform::fromUtf8(path);
        STGOPTIONS opts{1, 0, 4096, nullptr};
        void* out = nullptr;
        ASSERT_EQ(lib_->StgCreateStorageEx(p.c_str(), STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE, STGFMT_DOCFILE, 0,
                                           &opts, nullptr, &IID_IStorage, &out),
                  S_OK);
        ComPtr<IStorage> stg(static_cast<IStorage*>(out));
        ComPtr<IMessage> m;
        ASSERT_EQ(onStorage(stg.get(), m), S_OK);
        ASSERT_EQ(lib_->WriteClassStg(stg.get(), &CLSID_MailMessage), S_OK);
        fill(m.get());
        ASSERT_EQ(m->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
        ASSERT_EQ(stg->Commit(0), S_OK);
    }

    // The message of a message file (null when the service refuses it).
    ComPtr<IMessage> readFile(const std::string& path, ComPtr<IStorage>& stg) {
        std::u16string p = platform::fromUtf8(path);
        ComPtr<IMessage> m;
        if (FAILED(lib_->StgOpenStorage(p.c_str(), nullptr, STGM_TRANSACTED | STGM_READWRITE, nullptr, 0, stg.put())))
            return m;
        onStorage(stg.get(), m);
        return m;
    }

    // Sets values; the service copies them.
    static void set(IMAPIProp* obj, const std::vector<PropValue>& values) {
        std::vector<SPropValue> arr(values.size());
        void* parent = nullptr;
        msgstore::allocateBuffer(1, &parent);
        for (std::size_t i = 0; i < values.size(); ++i) msgstore::toSPropValue(values[i], arr[i], parent);
        EXPECT_EQ(obj->SetProps(static_cast<ULONG>(arr.size()), arr.data(), nullptr), S_OK);
        msgstore::freeBuffer(parent);
    }

    // The id of a named property in the store or file of `obj`, made when it has none.
    ULONG namedTag(IMAPIProp* obj, const GUID& set, const std::u16string& name, ULONG lid, ULONG type) {
        return mailmsg::namedTag(obj, set, name, lid, type, [this](void* p) { free(p); });
    }

    void free(void* p) { lib_->MAPIFreeBuffer(p); }

private:
    static std::string spaced(const std::string& hexId) {
        std::string s;
        for (std::size_t i = 0; i + 1 < hexId.size(); i += 2) s += hexId.substr(i, 2) + " ";
        return s;
    }
    HRESULT onStorage(IStorage* stg, ComPtr<IMessage>& m) {
        return lib_->OpenIMsgOnIStg(nullptr, lib_->MAPIAllocateBuffer, lib_->MAPIAllocateMore, lib_->MAPIFreeBuffer,
                                    lib_->MAPIGetDefaultMalloc(), nullptr, stg, nullptr, 0, IMSG_NO_ISTG_COMMIT,
                                    m.put());
    }

    std::unique_ptr<msgstore::MsgStoreLibrary> lib_;
    ComPtr<IMAPISession> session_;
};

// Compressed RTF of a text, and the text of compressed RTF.
inline Bytes rtfBody(const std::string& rtf) { return msgstore::rtf::compress(rtf); }
inline std::string rtfText(const Bytes& compressed) {
    auto t = msgstore::rtf::decompress(compressed);
    return t ? *t : std::string("<corrupt>");
}

inline std::vector<PropValue> recipient(const std::u16string& name, const std::u16string& address, ULONG type) {
    return {PropValue::ofString(PR_DISPLAY_NAME_W, name), PropValue::ofString(PR_EMAIL_ADDRESS_W, address),
            PropValue::ofString(PR_ADDRTYPE_W, u"SMTP"), PropValue::ofLong(PR_RECIPIENT_TYPE, static_cast<int>(type))};
}

inline void addRecipients(IMessage* m, const std::vector<std::vector<PropValue>>& recipients) {
    void* parent = nullptr;
    msgstore::allocateBuffer(1, &parent);
    std::vector<ADRENTRY> entries;
    for (const auto& r : recipients) {
        void* block = nullptr;
        msgstore::allocateMore(static_cast<ULONG>(sizeof(SPropValue) * r.size()), parent, &block);
        auto* arr = static_cast<SPropValue*>(block);
        for (std::size_t i = 0; i < r.size(); ++i) msgstore::toSPropValue(r[i], arr[i], parent);
        entries.push_back(ADRENTRY{0, static_cast<ULONG>(r.size()), arr});
    }
    std::vector<std::uint8_t> raw(CbADRLIST(static_cast<ULONG>(entries.size() ? entries.size() : 1)));
    auto* list = reinterpret_cast<ADRLIST*>(raw.data());
    list->cEntries = static_cast<ULONG>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) list->aEntries[i] = entries[i];
    EXPECT_EQ(m->ModifyRecipients(MODRECIP_ADD, list), S_OK);
    msgstore::freeBuffer(parent);
}

inline void addFile(IMessage* m, const std::u16string& name, const Bytes& data) {
    ULONG num = 0;
    ComPtr<IAttach> a;
    ASSERT_EQ(m->CreateAttach(nullptr, 0, &num, a.put()), S_OK);
    Service::set(a.get(), {PropValue::ofLong(PR_ATTACH_METHOD, ATTACH_BY_VALUE),
                           PropValue::ofString(PR_ATTACH_LONG_FILENAME_W, name), PropValue::ofBinary(PR_ATTACH_DATA_BIN, data)});
    ASSERT_EQ(a->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
}

// Adds an attachment holding a message; `fill` sets that message.
template <class Fill>
void addEmbedded(IMessage* m, const std::u16string& name, Fill fill) {
    ULONG num = 0;
    ComPtr<IAttach> a;
    ASSERT_EQ(m->CreateAttach(nullptr, 0, &num, a.put()), S_OK);
    Service::set(a.get(), {PropValue::ofLong(PR_ATTACH_METHOD, ATTACH_EMBEDDED_MSG),
                           PropValue::ofString(PR_DISPLAY_NAME_W, name)});
    IUnknown* obj = nullptr;
    ASSERT_EQ(a->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY, &obj), S_OK);
    ComPtr<IMessage> inner(static_cast<IMessage*>(obj));
    fill(inner.get());
    ASSERT_EQ(inner->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    ASSERT_EQ(a->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
}

// A message with every kind of content a copy must keep: plain (LF line ends), RTF holding
// HTML and HTML bodies, an 8-bit subject in its code page, recipients, flags, named properties
// of the standard sets and one of our own, a file, and a message holding a message holding a
// file.
inline void fillRichMessage(Service& svc, IMessage* m) {
    const std::u16string categories = u"Keywords";
    Service::set(m, {PropValue::ofString(PR_MESSAGE_CLASS_W, u"IPM.Note"),
                     PropValue{PR_SUBJECT_A, bytesOf("\x93Quarterly\x94 \x80 figures\x99")},
                     PropValue::ofLong(PR_INTERNET_CPID, 1252),
                     PropValue::ofString(PR_SENDER_NAME_W, u"Ann Sender"),
                     PropValue::ofString(PR_SENDER_EMAIL_ADDRESS_W, u"ann@example.org"),
                     PropValue::ofString(PR_SENDER_ADDRTYPE_W, u"SMTP"),
                     PropValue::ofTime(PR_CLIENT_SUBMIT_TIME, 0x01DA6BB0C0D4E000ull),
                     PropValue::ofLong(PR_MESSAGE_FLAGS, MSGFLAG_READ),  // no attachment bit, as written
                     PropValue::ofString(PR_DISPLAY_TO_W, u"Bob (Sales)"),
                     PropValue::ofString(PR_DISPLAY_CC_W, u"Carol"),
                     PropValue::ofString(PR_DISPLAY_BCC_W, u""),
                     PropValue::ofString(PR_BODY_W, u"Figures\nline two\n"),
                     PropValue::ofBinary(PR_RTF_COMPRESSED,
                                         rtfBody("{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss "
                                                 "Arial;}}{\\*\\htmltag64 <html><body>}Figures{\\*\\htmltag72 "
                                                 "</body></html>}}")),
                     PropValue::ofBinary(PR_HTML, bytesOf("<html><body><b>Figures</b></body></html>"))});
    std::vector<Bytes> keywords{msgstore::utf16Bytes(u"Finance"), msgstore::utf16Bytes(u"Q3")};
    Service::set(m, {PropValue{svc.namedTag(m, PS_PUBLIC_STRINGS, categories, 0, PT_UNICODE | MV_FLAG),
                               msgstore::joinMulti(keywords)},
                     PropValue::ofBool(svc.namedTag(m, PSETID_Common, u"", kLidReminderSet, PT_BOOLEAN), true),
                     PropValue::ofString(svc.namedTag(m, kOwnSet, u"x-ticket", 0, PT_UNICODE), u"T-1234")});
    addRecipients(m, {recipient(u"Bob", u"bob@example.org", MAPI_TO), recipient(u"Carol", u"carol@example.org", MAPI_CC)});
    addFile(m, u"numbers.csv", bytesOf("a,b\n1,2\n"));
    addEmbedded(m, u"Forwarded", [&svc](IMessage* level1) {
        Service::set(level1, {PropValue::ofString(PR_MESSAGE_CLASS_W, u"IPM.Note"),
                              PropValue::ofString(PR_SUBJECT_W, u"Level one"),
                              PropValue::ofString(PR_BODY_W, u"first level"),
                              PropValue::ofString(svc.namedTag(level1, kOwnSet, u"x-ticket", 0, PT_UNICODE),
                                                  u"T-1")});
        addRecipients(level1, {recipient(u"Dan", u"dan@example.org", MAPI_TO)});
        addEmbedded(level1, u"Inner", [](IMessage* level2) {
            Service::set(level2, {PropValue::ofString(PR_MESSAGE_CLASS_W, u"IPM.Note"),
                                  PropValue::ofString(PR_SUBJECT_W, u"Level two")});
            addRecipients(level2, {recipient(u"Eve", u"eve@example.org", MAPI_TO)});
            addFile(level2, u"deep.bin", Bytes{0, 1, 2, 3, 255});
        });
    });
}

// A message as plain data: each property by tag (named ones by set, name or number, and type),
// recipients, attachments and the messages inside them. Identity and sizes are left out,
// since they belong to where the message is kept.
struct Image {
    std::map<std::string, std::string> props;
    std::vector<std::map<std::string, std::string>> recipients;
    std::vector<std::map<std::string, std::string>> attachments;
    std::vector<std::unique_ptr<Image>> embedded;  // one per attachment, null for files

    bool operator==(const Image& o) const {
        if (props != o.props || recipients != o.recipients || attachments != o.attachments ||
            embedded.size() != o.embedded.size())
            return false;
        for (std::size_t i = 0; i < embedded.size(); ++i) {
            if (!embedded[i] != !o.embedded[i]) return false;
            if (embedded[i] && !(*embedded[i] == *o.embedded[i])) return false;
        }
        return true;
    }
    std::string text(const std::string& indent = "") const {
        std::ostringstream out;
        for (const auto& [k, v] : props) out << indent << k << " " << v.substr(0, 80) << "\n";
        for (const auto& r : recipients) {
            out << indent << "recipient\n";
            for (const auto& [k, v] : r) out << indent << "  " << k << " " << v.substr(0, 80) << "\n";
        }
        for (std::size_t i = 0; i < attachments.size(); ++i) {
            out << indent << "attachment\n";
            for (const auto& [k, v] : attachments[i]) out << indent << "  " << k << " " << v.substr(0, 80) << "\n";
            if (embedded[i]) out << embedded[i]->text(indent + "    ");
        }
        return out.str();
    }
};

inline bool placeBound(ULONG id) {
    static const ULONG kSkip[] = {PR_ENTRYID,          PR_RECORD_KEY,  PR_PARENT_ENTRYID, PR_STORE_ENTRYID,
                                  PR_STORE_RECORD_KEY, PR_MDB_PROVIDER, PR_ACCESS,        PR_ACCESS_LEVEL,
                                  PR_OBJECT_TYPE,      PR_MESSAGE_SIZE, PR_INSTANCE_KEY,  PR_ROWID,
                                  PR_ATTACH_NUM,       PR_ATTACH_SIZE,  PR_HASATTACH};
    for (ULONG t : kSkip)
        if (PROP_ID(t) == id) return true;
    return false;
}

// Property key and value text of the values in `values`, named ids resolved through `names`.
inline std::map<std::string, std::string> valuesOf(Service& svc, IMAPIProp* names, ULONG count,
                                                   const SPropValue* values) {
    std::map<std::string, std::string> out;
    for (ULONG i = 0; i < count; ++i) {
        ULONG tag = values[i].ulPropTag, id = PROP_ID(tag);
        if (PROP_TYPE(tag) == PT_ERROR || PROP_TYPE(tag) == PT_OBJECT || placeBound(id)) continue;
        PropValue v;
        if (!msgstore::fromSPropValue(values[i], v)) continue;
        char key[16];
        std::snprintf(key, sizeof key, "%08X", tag);
        std::string k = key;
        if (id >= 0x8000) {
            SizedSPropTagArray<1> one;
            one.aulPropTag[0] = tag;
            SPropTagArray* ask = reinterpret_cast<SPropTagArray*>(&one);
            ULONG n = 0;
            MAPINAMEID** found = nullptr;
            k = "named ?";
            if (SUCCEEDED(names->GetNamesFromIDs(&ask, nullptr, 0, &n, &found)) && n == 1 && found[0]) {
                msgstore::PropName name = *msgstore::fromNameId(found[0]);
                k = "named " + hex(Bytes(name.guid.begin(), name.guid.end())) +
                    (name.isString ? " \"" + platform::toUtf8(name.name) + "\"" : " #" + std::to_string(name.lid)) +
                    " type " + std::to_string(PROP_TYPE(tag));
            }
            svc.free(found);
        }
        out[k] = hex(v.data);
    }
    return out;
}

inline Image capture(Service& svc, IMessage* m) {
    Image img;
    ULONG n = 0;
    SPropValue* values = nullptr;
    EXPECT_TRUE(SUCCEEDED(m->GetProps(nullptr, 0, &n, &values)));
    img.props = valuesOf(svc, m, n, values);
    svc.free(values);
    ComPtr<IMAPITable> t;
    EXPECT_EQ(m->GetRecipientTable(0, t.put()), S_OK);
    SRowSet* rows = nullptr;
    EXPECT_EQ(t->QueryRows(10000, 0, &rows), S_OK);
    for (ULONG r = 0; rows && r < rows->cRows; ++r)
        img.recipients.push_back(valuesOf(svc, m, rows->aRow[r].cValues, rows->aRow[r].lpProps));
    svc.lib().FreeProws(rows);
    EXPECT_EQ(m->GetAttachmentTable(0, t.put()), S_OK);
    rows = nullptr;
    EXPECT_EQ(t->QueryRows(10000, 0, &rows), S_OK);
    std::vector<ULONG> nums;
    for (ULONG r = 0; rows && r < rows->cRows; ++r)
        for (ULONG c = 0; c < rows->aRow[r].cValues; ++c)
            if (rows->aRow[r].lpProps[c].ulPropTag == PR_ATTACH_NUM) nums.push_back(rows->aRow[r].lpProps[c].Value.ul);
    svc.lib().FreeProws(rows);
    for (ULONG num : nums) {
        ComPtr<IAttach> a;
        EXPECT_EQ(m->OpenAttach(num, nullptr, 0, a.put()), S_OK);
        if (!a) continue;
        EXPECT_TRUE(SUCCEEDED(a->GetProps(nullptr, 0, &n, &values)));
        img.attachments.push_back(valuesOf(svc, m, n, values));
        svc.free(values);
        IUnknown* obj = nullptr;
        if (SUCCEEDED(a->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, &obj))) {
            ComPtr<IMessage> inner(static_cast<IMessage*>(obj));
            img.embedded.push_back(std::make_unique<Image>(capture(svc, inner.get())));
        } else {
            img.embedded.push_back(nullptr);
        }
    }
    return img;
}

} // namespace mailmsg
