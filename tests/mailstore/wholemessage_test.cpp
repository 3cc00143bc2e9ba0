// Message files through the mail library's export and import keep the whole message: bodies
// as written, 8-bit text in its code page, named properties by name, embedded messages with
// their own recipients and files, flags and display lines as the file has them.
#include <algorithm>

#include "MapiFixture.h"
#include "msgstore/core/RtfText.h"
#include "msgstore/msgfile/CompoundFile.h"
#include "support/MailMessages.h"

using namespace mailtest;
using namespace mailmsg;

namespace {

class WholeMessage : public MapiTest {
protected:
    void SetUp() override {
        personalStore();
        ASSERT_EQ(api.initializeMail(), S_OK);
    }

    // Imports a file into Personal\Inbox; the new message's hex entry id.
    std::string import(const std::string& file) {
        char16_t* newId = nullptr;
        EXPECT_EQ(api.ImportMSG(u"Personal\\Inbox", u16(file), newId), S_OK) << env.debugLog();
        std::string id = newId ? u8(newId) : "";
        api.destoryKVString(newId);
        return id;
    }
    // Imports `file`, exports the stored message to `again`, and gives the stored message's id.
    std::string roundTrip(const std::string& file, const std::string& again) {
        std::string id = import(file);
        EXPECT_EQ(api.exportToMSG(u16(id), u16(again), u"Personal\\Inbox"), S_OK) << env.debugLog();
        return id;
    }

    std::string path(const std::string& name) const { return env.home() + "/" + name; }

    CMAPI api;
};

std::optional<PropValue> get(Service& svc, IMAPIProp* obj, ULONG tag) {
    SizedSPropTagArray<1> one;
    one.aulPropTag[0] = tag;
    ULONG n = 0;
    SPropValue* v = nullptr;
    std::optional<PropValue> out;
    if (SUCCEEDED(obj->GetProps(one.get(), 0, &n, &v)) && n == 1 && PROP_TYPE(v[0].ulPropTag) != PT_ERROR) {
        PropValue pv;
        if (msgstore::fromSPropValue(v[0], pv)) out = pv;
    }
    svc.free(v);
    return out;
}

} // namespace

TEST_F(WholeMessage, EveryPropertyRecipientFileAndEmbeddedMessageSurvives) {
    Service svc;
    // The store already names other properties, so the file's named ids mean other names here.
    std::string other = env.tool({"add-message", "Outlook", "Personal\\Drafts", "--subject", "Other"});
    ComPtr<IMessage> otherMsg = svc.open<IMessage>(other);
    Service::set(otherMsg.get(), {PropValue::ofLong(svc.namedTag(otherMsg.get(), kOwnSet, u"x-first", 0, PT_LONG), 1),
                                  PropValue::ofLong(svc.namedTag(otherMsg.get(), kOwnSet, u"x-second", 0, PT_LONG), 2)});
    ASSERT_EQ(otherMsg->SaveChanges(0), S_OK);

    svc.writeFile(path("rich.msg"), [&](IMessage* m) { fillRichMessage(svc, m); });
    std::string id = roundTrip(path("rich.msg"), path("again.msg"));
    ComPtr<IStorage> s0, s1;
    ComPtr<IMessage> original = svc.readFile(path("rich.msg"), s0);
    ComPtr<IMessage> exported = svc.readFile(path("again.msg"), s1);
    ASSERT_TRUE(original && exported);
    const Image want = capture(svc, original.get());
    const Image stored = capture(svc, svc.open<IMessage>(id).get());
    const Image got = capture(svc, exported.get());
    EXPECT_EQ(stored.text(), want.text());
    EXPECT_EQ(got.text(), want.text());
    EXPECT_TRUE(got == want);

    // Every level of the nesting is there, with its recipients and file; no attachment row is
    // left without its message.
    ASSERT_EQ(got.embedded.size(), 2u);
    ASSERT_TRUE(got.embedded[1]);
    const Image& level1 = *got.embedded[1];
    EXPECT_EQ(level1.props.at("0037001F"), hex(msgstore::utf16Bytes(u"Level one")));
    EXPECT_EQ(level1.recipients.size(), 1u);
    ASSERT_EQ(level1.embedded.size(), 1u);
    ASSERT_TRUE(level1.embedded[0]);
    const Image& level2 = *level1.embedded[0];
    EXPECT_EQ(level2.props.at("0037001F"), hex(msgstore::utf16Bytes(u"Level two")));
    EXPECT_EQ(level2.recipients.size(), 1u);
    ASSERT_EQ(level2.attachments.size(), 1u);
    EXPECT_EQ(level2.attachments[0].at("37010102"), "00010203FF");
    // Named properties: each by its set and name or number, with its type and value.
    const auto own = msgstore::guidBytes(kOwnSet);
    EXPECT_EQ(want.props.count("named " + hex(Bytes(own.begin(), own.end())) + " \"x-ticket\" type 31"), 1u)
        << want.text();
    std::size_t named = 0;
    for (const auto& [k, v] : got.props) named += k.rfind("named ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(named, 3u);
    // The stored ids are the store's: its two older names come first.
    ComPtr<IMessage> storedMsg = svc.open<IMessage>(id);
    ULONG storedTicket = svc.namedTag(storedMsg.get(), kOwnSet, u"x-ticket", 0, PT_UNICODE);
    EXPECT_GE(PROP_ID(storedTicket), 0x8002u);
    EXPECT_EQ(get(svc, storedMsg.get(), storedTicket)->asString(), u"T-1234");
}

TEST_F(WholeMessage, BodiesComeBackByteForByte) {
    Service svc;
    struct Case {
        const char* name;
        std::u16string plain;  // empty: none
        std::string rtf;       // empty: none
        std::string html;      // empty: none
    };
    const std::vector<Case> cases = {
        {"html inside rtf", u"Hello\nplain line\n",
         "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\*\\htmltag64 "
         "<html><body><p>}\\htmlrtf {\\htmlrtf0 Hello{\\*\\htmltag244 <b>}bold{\\*\\htmltag252 </b>}}\\htmlrtf0 "
         "{\\*\\htmltag72 </p></body></html>}}",
         ""},
        {"native rtf", u"",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
         "\\trowd\\cellx1000\\cellx2000\\intbl\\cf1 Red\\cell\\cf0 Plain\\cell\\row\\pard After\\par}",
         ""},
        {"separate html", u"Hi\r\nthere", "", "<html><body><p style=\"color:red\">Hi</p> there</body></html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = path("body.msg"), again = path("body-again.msg");
        svc.writeFile(file, [&](IMessage* m) {
            std::vector<PropValue> v{PropValue::ofString(PR_SUBJECT_W, u"Bodies")};
            if (!c.plain.empty()) v.push_back(PropValue::ofString(PR_BODY_W, c.plain));
            if (!c.rtf.empty()) v.push_back(PropValue::ofBinary(PR_RTF_COMPRESSED, rtfBody(c.rtf)));
            if (!c.html.empty()) v.push_back(PropValue::ofBinary(PR_HTML, bytesOf(c.html)));
            Service::set(m, v);
        });
        std::string id = roundTrip(file, again);
        ComPtr<IStorage> stg;
        ComPtr<IMessage> out = svc.readFile(again, stg);
        ComPtr<IMessage> stored = svc.open<IMessage>(id);
        ASSERT_TRUE(out && stored);
        for (IMessage* m : {stored.get(), out.get()}) {
            if (!c.plain.empty()) {
                EXPECT_EQ(get(svc, m, PR_BODY_W)->asString(), c.plain);
            }
            if (!c.rtf.empty()) {
                EXPECT_EQ(rtfText(get(svc, m, PR_RTF_COMPRESSED)->data), c.rtf);
            }
            if (!c.html.empty()) {
                EXPECT_EQ(get(svc, m, PR_HTML)->data, bytesOf(c.html));
            }
        }
        // What was missing is derived: the plain text of an RTF-only body, the RTF of the others.
        if (c.plain.empty()) {
            EXPECT_EQ(get(svc, out.get(), PR_BODY_W)->asString(), u"RedPlainAfter\r\n");
        }
        if (c.rtf.empty()) {
            EXPECT_EQ(msgstore::rtf::toPlainText(rtfText(get(svc, out.get(), PR_RTF_COMPRESSED)->data)), u"Hi\r\nthere");
        }
    }
}

TEST_F(WholeMessage, EightBitTextReadsInTheMessagesCodePage) {
    Service svc;
    struct Case {
        const char* name;
        ULONG internetCpid;  // 0: not set
        ULONG messageCodePage;
        std::string bytes;  // in that code page
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"Shift-JIS by message code page", 0, 932, unhex("93fa967b8cea20816320967b95b6"),
         u"日本語 … 本文"},
        {"cp1252 quotes, euro and trade mark", 1252, 0, unhex("934772fcdf659420802099"),
         u"“Grüße” € ™"},
        {"cp1251", 1251, 0, unhex("cff0e8e2e5f22c20ece8f0"), u"Привет, мир"},
        {"UTF-8 wins over the message code page", 65001, 1252,
         unhex("4772c3bcc39f6520e29c9320e697a5e69cac"), u"Grüße ✓ 日本"},
        {"no code page reads as cp1252", 0, 0, unhex("80"), u"€"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = path("cp.msg"), again = path("cp-again.msg");
        svc.writeFile(file, [&](IMessage* m) {
            std::vector<PropValue> v{PropValue{PR_SUBJECT_A, bytesOf(c.bytes)}, PropValue{PR_BODY_A, bytesOf(c.bytes)}};
            if (c.internetCpid) v.push_back(PropValue::ofLong(PR_INTERNET_CPID, static_cast<int>(c.internetCpid)));
            if (c.messageCodePage) v.push_back(PropValue::ofLong(PR_MESSAGE_CODEPAGE, static_cast<int>(c.messageCodePage)));
            Service::set(m, v);
        });
        std::string id = roundTrip(file, again);
        ComPtr<IMessage> stored = svc.open<IMessage>(id);
        EXPECT_EQ(get(svc, stored.get(), PR_SUBJECT_W)->asString(), c.text);
        EXPECT_EQ(get(svc, stored.get(), PR_BODY_W)->asString(), c.text);
        // The listing shows the subject in its code page.
        Listing inbox(api);
        ASSERT_EQ(api.getSubMailList(u"Personal\\Inbox", inbox.list), S_OK);
        const _DUVA_EMAIL_ITEM* item = nullptr;
        for (const _DUVA_EMAIL_ITEM* r : inbox.list)
            if (u8(r->entryId) == id) item = r;
        ASSERT_TRUE(item);
        EXPECT_EQ(item->name, c.text);
        // The file keeps the 8-bit bytes and type; the RTF made for it holds the same text.
        ComPtr<IStorage> stg;
        ComPtr<IMessage> out = svc.readFile(again, stg);
        ASSERT_TRUE(out);
        EXPECT_EQ(get(svc, out.get(), PR_SUBJECT_A)->data, bytesOf(c.bytes));
        EXPECT_EQ(get(svc, out.get(), PR_BODY_A)->tag, PR_BODY_A);
        EXPECT_EQ(msgstore::rtf::toPlainText(rtfText(get(svc, out.get(), PR_RTF_COMPRESSED)->data)), c.text);
        api.deleteMessages(u"Personal\\Inbox", u16(id));
    }
}

TEST_F(WholeMessage, APropertyWithoutItsValueStreamIsSkippedAndLogged) {
    Service svc;
    svc.writeFile(path("gap.msg"), [&](IMessage* m) {
        Service::set(m, {PropValue::ofString(PR_SUBJECT_W, u"Gap"), PropValue::ofString(PR_BODY_W, u"text"),
                         PropValue::ofString(PR_SENDER_NAME_W, u"Ann")});
    });
    // Another program's file: the sender name is listed, its stream is not there.
    msgstore::StorageNode root;
    ASSERT_EQ(msgstore::readCompoundFilePath(path("gap.msg"), root), S_OK);
    auto& kids = root.children;
    kids.erase(std::remove_if(kids.begin(), kids.end(), [](const auto& c) { return c.name == "__substg1.0_0C1A001F"; }),
               kids.end());
    ASSERT_EQ(msgstore::writeCompoundFile(path("gap.msg"), root, 4096), S_OK);
    std::string id = import(path("gap.msg"));
    ComPtr<IMessage> stored = svc.open<IMessage>(id);
    EXPECT_EQ(get(svc, stored.get(), PR_SUBJECT_W)->asString(), u"Gap");
    EXPECT_FALSE(get(svc, stored.get(), PR_SENDER_NAME_W));
    const std::string log = env.debugLog();
    EXPECT_NE(log.find("skipped property 0x0C1A001F"), std::string::npos) << log;

    // A refused file says what was wrong, and the import fails with the corrupt-data code.
    for (auto& c : root.children)
        if (c.name == "__properties_version1.0") c.data.resize(c.data.size() - 3);
    ASSERT_EQ(msgstore::writeCompoundFile(path("bad.msg"), root, 4096), S_OK);
    char16_t* none = nullptr;
    EXPECT_EQ(api.ImportMSG(u"Personal\\Inbox", u16(path("bad.msg")), none), MAPI_E_CORRUPT_DATA);
    EXPECT_NE(env.debugLog().find("__properties_version1.0: "), std::string::npos) << env.debugLog();
}
