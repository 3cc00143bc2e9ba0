/*
 * Carries out the tool's commands on profiles, stores, folders, users, messages and message files.
 * A command checks its arguments, works through the admin functions, a ToolSession or a message
 * file, and writes its result to the given stream. Folders are named by backslash paths and
 * messages by hex entry ids, the form in which the adding and importing commands print them. Both
 * dump commands end in dumpMessage, and import and export copy between two IMessage objects with a
 * list of excluded properties.
 */
#include "msgstore/tool/ToolCommands.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

#include "msgstore/api/Components.h"
#include "msgstore/api/MailHome.h"
#include "msgstore/api/MsgFileExclusions.h"
#include "msgstore/core/CodePage.h"
#include "msgstore/core/MapiAlloc.h"
#include "msgstore/core/PropCodec.h"
#include "msgstore/core/RtfCompression.h"
#include "msgstore/msgfile/ReadNotes.h"
#include "msgstore/msgfile/StorageApi.h"
#include "msgstore/store/Admin.h"
#include "msgstore/tool/ToolSupport.h"
#include "platform/folders/InstallLayout.h"

namespace msgstore::tool {

using namespace mapi;

namespace {

// Positional arguments and --options (an option takes the next argument unless it is a flag).
struct Parsed {
    std::vector<std::string> pos;
    // Names keep their dashes, flags have an empty value, and repeated options stay in
    // command-line order, which a map would lose.
    std::vector<std::pair<std::string, std::string>> opts;
    bool has(const std::string& k) const {
        return std::any_of(opts.begin(), opts.end(), [&](const auto& o) { return o.first == k; });
    }
    // The first occurrence wins, and the default is used only when the option is missing, not when
    // its value is empty. With "--to a --to b" this gives "a", while all gives both.
    std::string get(const std::string& k, const std::string& def = "") const {
        for (const auto& o : opts)
            if (o.first == k) return o.second;
        return def;
    }
    std::vector<std::string> all(const std::string& k) const {
        std::vector<std::string> v;
        for (const auto& o : opts)
            if (o.first == k) v.push_back(o.second);
        return v;
    }
};

// Splits the arguments into positionals and options. An option not listed in flags takes the next
// argument whatever it looks like, so "--subject --unread" makes "--unread" the subject where
// --subject is no flag. The number of positionals must match exactly.
Parsed parse(const Args& a, std::initializer_list<const char*> flags, std::size_t positional) {
    Parsed p;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (a[i].rfind("--", 0) != 0) {
            p.pos.push_back(a[i]);
            continue;
        }
        bool isFlag = std::any_of(flags.begin(), flags.end(), [&](const char* f) { return a[i] == f; });
        if (isFlag) {
            p.opts.emplace_back(a[i], "");
        } else {
            // An option at the very end has nothing left to take, and reading a[i + 1] would run
            // past the list.
            if (i + 1 >= a.size()) throw ToolError{MAPI_E_INVALID_PARAMETER, a[i] + " needs a value"};
            p.opts.emplace_back(a[i], a[i + 1]);
            ++i;
        }
    }
    if (p.pos.size() != positional)
        throw ToolError{MAPI_E_INVALID_PARAMETER, "expected " + std::to_string(positional) + " arguments"};
    return p;
}

// Opens a message file; what the reading skipped goes to standard error, and a refusal says why.
ComPtr<IMessage> openFileMessage(const std::string& path, ComPtr<IStorage>& stg) {
    std::u16string p = utf16(path);
    // The notes are looked up when the lambda is called, after the open that failed, not when it
    // is defined.
    auto reason = [] {
        const std::string& why = lastReadNotes().error;
        return why.empty() ? std::string() : " (" + why + ")";
    };
    // The storage is transacted and the message is told not to commit it. Neither caller commits,
    // so reading leaves the file as it was. The storage goes back to the caller, who keeps it
    // alive for as long as the message.
    HRESULT hr = openStorage(p.c_str(), STGM_TRANSACTED | STGM_READWRITE, stg.put());
    check(hr, "open message file " + path + (FAILED(hr) ? reason() : ""));
    ComPtr<IMessage> m;
    hr = openMessageOnStorage(stg.get(), IMSG_NO_ISTG_COMMIT, m.put());
    // Printed before the check, so the warnings also appear when the message is refused.
    for (const std::string& w : lastReadNotes().warnings) std::cerr << "duvamsg: warning: " << w << "\n";
    check(hr, "read message file " + path + (FAILED(hr) ? reason() : ""));
    return m;
}

// The property set, kind and name or number of a named property, as "{GUID} name" or "{GUID} #id".
std::string describeName(const MAPINAMEID& n) {
    // The braced form takes 38 characters and a terminator, which fits in 48.
    char g[48];
    const GUID& x = *n.lpguid;
    std::snprintf(g, sizeof g, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", x.Data1, x.Data2, x.Data3,
                  x.Data4[0], x.Data4[1], x.Data4[2], x.Data4[3], x.Data4[4], x.Data4[5], x.Data4[6], x.Data4[7]);
    // ulKind tells which member of the union is valid. The number is signed in the structure and
    // is printed unsigned, so -1 shows as 4294967295.
    if (n.ulKind == MNID_STRING) return std::string(g) + " \"" + utf8(n.Kind.lpwstrName) + "\"";
    return std::string(g) + " #" + std::to_string(static_cast<ULONG>(n.Kind.lID));
}

void dumpBag(const PropBag& bag, IMAPIProp* names, ULONG codePage, const std::string& indent, std::ostream& out) {
    for (const auto& [id, v] : bag) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%08X", v.tag);
        out << indent << tag;
        // MAPI keeps ids from 0x8000 up for named properties; lower ones have no name to ask for.
        if (id >= 0x8000 && names) {
            SizedSPropTagArray<1> one;
            one.aulPropTag[0] = v.tag;
            SPropTagArray* ask = reinterpret_cast<SPropTagArray*>(&one);
            ULONG n = 0;
            MAPINAMEID** found = nullptr;
            // A failed lookup or an empty entry just leaves the name out; the tag and value are
            // still printed.
            if (SUCCEEDED(names->GetNamesFromIDs(&ask, nullptr, 0, &n, &found)) && n == 1 && found[0])
                out << " " << describeName(*found[0]);
            freeBuffer(found);
        }
        out << " " << describe(v, codePage) << "\n";
    }
}

// Prints the properties, then the recipients, then the attachments, and calls itself for embedded
// messages with four more spaces of indent. Each level works out the code page from its own
// properties, so an embedded message is not decoded with the page of the outer one.
void dumpMessage(IMessage* m, const std::string& indent, std::ostream& out) {
    ULONG n = 0;
    SPropValue* values = nullptr;
    // A null tag list asks for all properties.
    check(m->GetProps(nullptr, MAPI_UNICODE, &n, &values), "read properties");
    PropBag bag;
    for (ULONG i = 0; i < n; ++i) {
        PropValue pv;
        // A value that cannot be converted is left out of the dump instead of ending it.
        if (fromSPropValue(values[i], pv)) bag[pv.id()] = pv;
    }
    freeBuffer(values);
    ULONG codePage = messageCodePage(bag);
    dumpBag(bag, m, codePage, indent, out);
    ComPtr<IMAPITable> t;
    check(m->GetRecipientTable(0, t.put()), "list recipients");
    for (const PropBag& r : tableRows(t.get(), {PR_ROWID, PR_DISPLAY_NAME_W, PR_EMAIL_ADDRESS_W, PR_ADDRTYPE_W,
                                                PR_RECIPIENT_TYPE})) {
        out << indent << "recipient\n";
        dumpBag(r, m, codePage, indent + "  ", out);
    }
    check(m->GetAttachmentTable(0, t.put()), "list attachments");
    for (const PropBag& r : tableRows(t.get(), {PR_ATTACH_NUM, PR_ATTACH_METHOD, PR_ATTACH_LONG_FILENAME_W,
                                                PR_ATTACH_SIZE})) {
        out << indent << "attachment\n";
        dumpBag(r, m, codePage, indent + "  ", out);
        ComPtr<IAttach> a;
        check(m->OpenAttach(static_cast<ULONG>(r.at(PROP_ID(PR_ATTACH_NUM)).asLong()), nullptr, 0, a.put()),
              "open attachment");
        // The data is not among the table columns, so it is fetched from the opened attachment and
        // printed as a bag of one.
        if (std::optional<PropValue> data = getProp(a.get(), PR_ATTACH_DATA_BIN))
            dumpBag({{data->id(), *data}}, m, codePage, indent + "  ", out);
        auto method = r.find(PROP_ID(PR_ATTACH_METHOD));
        // Other methods hold no message to descend into, and a missing method is treated the same
        // way.
        if (method == r.end() || static_cast<ULONG>(method->second.asLong()) != ATTACH_EMBEDDED_MSG) continue;
        IUnknown* obj = nullptr;
        // An embedded message that does not open is passed over and the dump goes on with the next
        // attachment.
        if (FAILED(a->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, &obj))) continue;
        ComPtr<IMessage> inner(static_cast<IMessage*>(obj));
        out << indent << "  embedded message\n";
        dumpMessage(inner.get(), indent + "    ", out);
    }
}

// Lists the folder's messages, then goes down into each subfolder, so a parent is printed before
// its children. The path serves only as a label: subfolders are opened by entry id, so a backslash
// in a folder name does not mislead the walk.
void listFolder(IMAPIFolder* f, const std::string& path, std::ostream& out) {
    out << "folder " << path << "\n";
    ComPtr<IMAPITable> c;
    check(f->GetContentsTable(MAPI_UNICODE, c.put()), "list messages");
    // One sort key and no categories, oldest delivery first.
    SSortOrderSet sort{1, 0, 0, {{PR_MESSAGE_DELIVERY_TIME, TABLE_SORT_ASCEND}}};
    check(c->SortTable(&sort, 0), "sort messages");
    for (const PropBag& r : tableRows(c.get(), {PR_ENTRYID, PR_SUBJECT_W, PR_SENDER_EMAIL_ADDRESS_W,
                                                PR_MESSAGE_DELIVERY_TIME, PR_MESSAGE_FLAGS})) {
        auto s = r.find(PROP_ID(PR_SUBJECT_W));
        auto from = r.find(PROP_ID(PR_SENDER_EMAIL_ADDRESS_W));
        auto when = r.find(PROP_ID(PR_MESSAGE_DELIVERY_TIME));
        auto flags = r.find(PROP_ID(PR_MESSAGE_FLAGS));
        // A row without flags is shown as read. The other columns may be missing too and print as
        // "-", or as nothing for the subject.
        bool unread = flags != r.end() && !(flags->second.asLong() & MSGFLAG_READ);
        out << "  message " << hex(r.at(PROP_ID(PR_ENTRYID)).data) << "\t"
            << (when != r.end() ? formatTime(static_cast<std::uint64_t>(when->second.asI8())) : "-") << "\t"
            << (unread ? "unread" : "read") << "\t" << (from != r.end() ? utf8(from->second.asString()) : "-") << "\t"
            << (s != r.end() ? utf8(s->second.asString()) : "") << "\n";
    }
    ComPtr<IMAPITable> h;
    check(f->GetHierarchyTable(0, h.put()), "list folders");
    for (const PropBag& r : tableRows(h.get(), {PR_DISPLAY_NAME_W, PR_ENTRYID})) {
        const Bytes& id = r.at(PROP_ID(PR_ENTRYID)).data;
        ULONG type = 0;
        IUnknown* obj = nullptr;
        check(f->OpenEntry(static_cast<ULONG>(id.size()), reinterpret_cast<const ENTRYID*>(id.data()), nullptr, 0,
                           &type, &obj),
              "open folder");
        ComPtr<IMAPIFolder> sub(static_cast<IMAPIFolder*>(obj));
        listFolder(sub.get(), path + "\\" + utf8(r.at(PROP_ID(PR_DISPLAY_NAME_W)).asString()), out);
    }
}

// Splits at the last backslash: "Store\Inbox\Work" gives "Store\Inbox" and "Work". A path with no
// backslash, or ending in one, has no parent or no name and is refused.
std::pair<std::u16string, std::u16string> parentAndName(const std::u16string& path) {
    auto pos = path.rfind(u'\\');
    if (pos == std::u16string::npos || pos + 1 >= path.size())
        throw ToolError{MAPI_E_INVALID_PARAMETER, "path needs a parent folder: " + utf8(path)};
    return {path.substr(0, pos), path.substr(pos + 1)};
}

} // namespace

void cmdCreateProfile(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {"--default"}, 1);
    check(admin::createProfile(utf16(p.pos[0]), p.has("--default")), "create profile " + p.pos[0]);
    out << "profile " << p.pos[0] << " created\n";
}

void cmdSetDefault(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {}, 1);
    check(admin::setDefaultProfile(utf16(p.pos[0])), "set default profile " + p.pos[0]);
    out << "default profile " << p.pos[0] << "\n";
}

void cmdListProfiles(const Args& a, std::ostream& out) {
    // Called only to refuse arguments, as the command takes none.
    parse(a, {}, 0);
    ProfileList list = readProfiles();
    for (const auto& n : list.names) out << (n == list.defaultName ? "* " : "  ") << utf8(n) << "\n";
}

void cmdCreateStore(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {"--bare"}, 2);
    Bytes id;
    check(admin::createStore(utf16(p.pos[0]), utf16(p.pos[1]), p.has("--bare"), &id), "create store " + p.pos[1]);
    out << hex(id) << "\n";
}

void cmdInstall(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {}, 0);
    // Without --library the library in the installed layout is registered.
    std::string library = p.get("--library", platform::installLayout().libraries + "/libDuvaMsgStore.so");
    std::string version = p.get("--version", "1.0.0.0");
    check(registerComponent(u"{1E77DE88-BCAB-4C37-B9E5-073AF52DFD7A}", u"outlook.exe", utf16(library), utf16(version)),
          "register the mail client");
    out << "registered " << library << " " << version << "\n";
}

void cmdAddFolder(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {}, 2);
    ToolSession s(utf16(p.pos[0]));
    auto [parentPath, name] = parentAndName(utf16(p.pos[1]));
    ComPtr<IMAPIFolder> parent = s.folder(parentPath);
    ComPtr<IMAPIFolder> f;
    check(parent->CreateFolder(FOLDER_GENERIC, name.c_str(), nullptr, nullptr, MAPI_UNICODE, f.put()),
          "create folder " + p.pos[1]);
    // The class is set on the folder once it exists; without the option it is not touched here.
    if (p.has("--class")) setProps(f.get(), {PropValue::ofString(PR_CONTAINER_CLASS_W, utf16(p.get("--class")))});
    out << hex(getProp(f.get(), PR_ENTRYID)->data) << "\n";
}

void cmdDeleteFolder(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {}, 2);
    ToolSession s(utf16(p.pos[0]));
    auto [parentPath, name] = parentAndName(utf16(p.pos[1]));
    ComPtr<IMAPIFolder> parent = s.folder(parentPath);
    // A folder is deleted through its parent and by entry id, so it is opened just to read that
    // id. The temporary object is gone at the end of this statement, before the delete.
    Bytes id = getProp(s.folder(utf16(p.pos[1])).get(), PR_ENTRYID)->data;
    // The flags are 0, so the call does not ask for messages or subfolders to be deleted along
    // with the folder.
    check(parent->DeleteFolder(static_cast<ULONG>(id.size()), reinterpret_cast<const ENTRYID*>(id.data()), 0, nullptr,
                               0),
          "delete folder " + p.pos[1]);
    out << "deleted\n";
}

void cmdAddUser(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {}, 3);
    Bytes id;
    check(admin::addUser(utf16(p.pos[0]), utf16(p.pos[1]), u"EX", utf16(p.pos[2]), utf16(p.get("--smtp")), &id),
          "add user " + p.pos[1]);
    // This hex id is what adding a message takes after --from-user.
    out << hex(id) << "\n";
}

// Sets the properties, adds the recipients and attachments, and saves once at the end. An error
// before that, such as an attachment file that cannot be read, leaves no message in the folder.
void cmdAddMessage(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {"--unread"}, 2);
    ToolSession s(utf16(p.pos[0]));
    ComPtr<IMAPIFolder> f = s.folder(utf16(p.pos[1]));
    ComPtr<IMessage> m;
    check(f->CreateMessage(nullptr, 0, m.put()), "create message");
    std::vector<PropValue> v{PropValue::ofString(PR_MESSAGE_CLASS_W, u"IPM.Note"),
                             PropValue::ofString(PR_SUBJECT_W, utf16(p.get("--subject"))),
                             PropValue::ofLong(PR_MESSAGE_FLAGS, p.has("--unread") ? 0 : MSGFLAG_READ)};
    if (p.has("--body")) v.push_back(PropValue::ofString(PR_BODY_W, utf16(p.get("--body"))));
    if (p.has("--sent")) v.push_back(PropValue::ofTime(PR_CLIENT_SUBMIT_TIME, parseTime(p.get("--sent"))));
    if (p.has("--received"))
        v.push_back(PropValue::ofTime(PR_MESSAGE_DELIVERY_TIME, parseTime(p.get("--received"))));
    // With both options given, --from-user wins and --from is ignored. The sender's name and
    // address are then read from the address book entry, and its id is stored with them.
    if (p.has("--from-user")) {
        Bytes userId = unhex(p.get("--from-user"));
        ComPtr<IAddrBook> ab;
        check(s.session()->OpenAddressBook(0, nullptr, AB_NO_DIALOG, ab.put()), "open address book");
        ULONG type = 0;
        IUnknown* obj = nullptr;
        check(ab->OpenEntry(static_cast<ULONG>(userId.size()), reinterpret_cast<const ENTRYID*>(userId.data()),
                            nullptr, 0, &type, &obj),
              "open user");
        ComPtr<IMailUser> user(static_cast<IMailUser*>(obj));
        v.push_back(PropValue::ofString(PR_SENDER_NAME_W, getProp(user.get(), PR_DISPLAY_NAME_W)->asString()));
        v.push_back(PropValue::ofString(PR_SENDER_EMAIL_ADDRESS_W, getProp(user.get(), PR_EMAIL_ADDRESS_W)->asString()));
        v.push_back(PropValue::ofString(PR_SENDER_ADDRTYPE_W, u"EX"));
        v.push_back(PropValue::ofBinary(PR_SENDER_ENTRYID, userId));
    } else if (p.has("--from")) {
        std::u16string name, addr;
        splitAddress(p.get("--from"), name, addr);
        v.push_back(PropValue::ofString(PR_SENDER_NAME_W, name));
        v.push_back(PropValue::ofString(PR_SENDER_EMAIL_ADDRESS_W, addr));
        v.push_back(PropValue::ofString(PR_SENDER_ADDRTYPE_W, u"SMTP"));
        v.push_back(PropValue::ofString(PR_SENT_REPRESENTING_NAME_W, name));
        v.push_back(PropValue::ofString(PR_SENT_REPRESENTING_EMAIL_ADDRESS_W, addr));
        v.push_back(PropValue::ofString(PR_SENT_REPRESENTING_ADDRTYPE_W, u"SMTP"));
    }
    setProps(m.get(), v);
    // Recipients are added by type, not in command-line order: "--cc a --to b" adds b first.
    for (const auto& [opt, type] : {std::pair<const char*, ULONG>{"--to", MAPI_TO}, {"--cc", MAPI_CC}, {"--bcc", MAPI_BCC}}) {
        for (const std::string& r : p.all(opt)) {
            std::u16string name, addr;
            splitAddress(r, name, addr);
            std::vector<PropValue> rv{PropValue::ofString(PR_DISPLAY_NAME_W, name),
                                      PropValue::ofString(PR_EMAIL_ADDRESS_W, addr),
                                      PropValue::ofString(PR_ADDRTYPE_W, u"SMTP"),
                                      PropValue::ofLong(PR_RECIPIENT_TYPE, static_cast<std::int32_t>(type))};
            // The array is the parent buffer for what toSPropValue allocates, so a single
            // freeBuffer releases the array together with its strings.
            void* parent = nullptr;
            check(allocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * rv.size()), &parent), "allocate");
            auto* arr = static_cast<SPropValue*>(parent);
            for (std::size_t i = 0; i < rv.size(); ++i) toSPropValue(rv[i], arr[i], parent);
            ADRLIST list{1, {{0, static_cast<ULONG>(rv.size()), arr}}};
            HRESULT hr = m->ModifyRecipients(MODRECIP_ADD, &list);
            // Freed before the check, so a refused recipient does not leave the buffer behind.
            freeBuffer(parent);
            check(hr, "add recipient");
        }
    }
    // Setting the flags replaces the earlier value, so the read bit has to be worked out again
    // here: without --unread the result is MSGFLAG_READ | MSGFLAG_HASATTACH, with it just
    // MSGFLAG_HASATTACH.
    if (!p.all("--attach").empty())
        setProps(m.get(), {PropValue::ofLong(PR_MESSAGE_FLAGS, (p.has("--unread") ? 0 : MSGFLAG_READ) | MSGFLAG_HASATTACH)});
    for (const std::string& file : p.all("--attach")) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw ToolError{STG_E_FILENOTFOUND, "cannot read " + file};
        in.seekg(0, std::ios::end);
        // The position at the end is the size. tellg gives -1 on failure, which is raised to 0,
        // since converting it to an unsigned size would ask for an enormous buffer.
        Bytes data(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
        in.seekg(0);
        // A short read sets the fail state and ends the command, as does a stream whose seek has
        // failed. An empty file reads zero bytes and is attached empty.
        if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
            throw ToolError{STG_E_READFAULT, "cannot read " + file};
        ULONG num = 0;
        ComPtr<IAttach> att;
        check(m->CreateAttach(nullptr, 0, &num, att.put()), "create attachment");
        // Keeps what follows the last slash, "dir/a.txt" becoming "a.txt"; a name without a slash
        // is used whole.
        std::string base = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
        setProps(att.get(), {PropValue::ofLong(PR_ATTACH_METHOD, ATTACH_BY_VALUE),
                             PropValue::ofString(PR_ATTACH_LONG_FILENAME_W, utf16(base)),
                             PropValue::ofBinary(PR_ATTACH_DATA_BIN, data)});
        // In MAPI an attachment becomes part of its message by its own save, so this has to come
        // before the message is saved.
        check(att->SaveChanges(0), "save attachment");
    }
    // The message stays open because its entry id is read next, and it has none until it is saved.
    check(m->SaveChanges(KEEP_OPEN_READWRITE), "save message");
    out << hex(getProp(m.get(), PR_ENTRYID)->data) << "\n";
}

void cmdDeleteMessage(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {}, 2);
    ToolSession s(utf16(p.pos[0]));
    Bytes id = unhex(p.pos[1]);
    ULONG type = 0;
    ComPtr<IMAPIProp> m = s.open(id, &type);
    if (type != MAPI_MESSAGE) throw ToolError{MAPI_E_INVALID_ENTRYID, "not a message"};
    // Deleting is a method of the folder, so the parent is found through the message and opened by
    // its id.
    Bytes parentId = getProp(m.get(), PR_PARENT_ENTRYID)->data;
    ComPtr<IMAPIProp> f = s.open(parentId, &type);
    // Points into id without copying it, so id must stay unchanged until the delete has returned.
    SBinary b{static_cast<ULONG>(id.size()), id.data()};
    ENTRYLIST list{1, &b};
    check(static_cast<IMAPIFolder*>(f.get())->DeleteMessages(&list, 0, nullptr, 0), "delete message");
    out << "deleted\n";
}

void cmdImport(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {}, 3);
    ToolSession s(utf16(p.pos[0]));
    ComPtr<IMAPIFolder> f = s.folder(utf16(p.pos[1]));
    // Declared before the message, so it is destroyed after it and outlives everything read
    // through it.
    ComPtr<IStorage> stg;
    ComPtr<IMessage> fileMsg = openFileMessage(p.pos[2], stg);
    ComPtr<IMessage> m;
    check(f->CreateMessage(nullptr, 0, m.put()), "create message");
    auto ex = msgFileImportExclusions();
    SPropProblemArray* probs = nullptr;
    // Properties that could not be copied one by one come back in probs; they do not fail the
    // command.
    check(fileMsg->CopyTo(0, nullptr, ex.get(), 0, nullptr, &IID_IMessage, m.get(), 0, &probs), "copy message");
    freeBuffer(probs);
    check(m->SaveChanges(KEEP_OPEN_READWRITE), "save message");
    out << hex(getProp(m.get(), PR_ENTRYID)->data) << "\n";
}

void cmdExport(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {}, 3);
    ToolSession s(utf16(p.pos[0]));
    ULONG type = 0;
    ComPtr<IMAPIProp> src = s.open(unhex(p.pos[1]), &type);
    // The id may also name a folder, which has no message content to copy.
    if (type != MAPI_MESSAGE) throw ToolError{MAPI_E_INVALID_ENTRYID, "not a message"};
    std::u16string path = utf16(p.pos[2]);
    // Structure version 1 with 4096-byte sectors instead of the usual 512.
    STGOPTIONS opts{1, 0, 4096, nullptr};
    void* stgOut = nullptr;
    // STGM_CREATE lets an existing file of that name be replaced.
    check(createStorage(path.c_str(), STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE, STGFMT_DOCFILE, &opts,
                        &IID_IStorage, &stgOut),
          "create " + p.pos[2]);
    ComPtr<IStorage> stg(static_cast<IStorage*>(stgOut));
    ComPtr<IMessage> m;
    check(openMessageOnStorage(stg.get(), IMSG_NO_ISTG_COMMIT, m.put()), "open message file");
    check(writeClass(stg.get(), &CLSID_MailMessage), "write class");
    auto ex = msgFileExportExclusions();
    SPropProblemArray* probs = nullptr;
    check(src->CopyTo(0, nullptr, ex.get(), 0, nullptr, &IID_IMessage, m.get(), MAPI_DIALOG, &probs), "copy message");
    freeBuffer(probs);
    check(m->SaveChanges(KEEP_OPEN_READWRITE), "save message file");
    // The storage is transacted and the message was opened not to commit it, so the class id and
    // the saved content reach the file only with this commit. It must come last.
    check(stg->Commit(0), "commit " + p.pos[2]);
    out << "exported " << p.pos[2] << "\n";
}

void cmdList(const Args& a, std::ostream& out) {
    // A lone argument is the profile, and every store in it is listed. Any other count goes to
    // parse, which accepts just a profile and a folder path.
    if (a.size() == 1) {
        ToolSession s(utf16(a[0]));
        ComPtr<IMAPITable> t;
        check(s.session()->GetMsgStoresTable(0, t.put()), "list stores");
        for (const PropBag& r : tableRows(t.get(), {PR_DISPLAY_NAME_W})) {
            std::u16string name = r.at(PROP_ID(PR_DISPLAY_NAME_W)).asString();
            // A store's display name is also the path of its top folder.
            listFolder(s.folder(name).get(), utf8(name), out);
        }
        return;
    }
    Parsed p = parse(a, {}, 2);
    ToolSession s(utf16(p.pos[0]));
    listFolder(s.folder(utf16(p.pos[1])).get(), p.pos[1], out);
}

void cmdDump(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {}, 2);
    ToolSession s(utf16(p.pos[0]));
    ULONG type = 0;
    ComPtr<IMAPIProp> obj = s.open(unhex(p.pos[1]), &type);
    // Must come before the cast below, which is valid only for an object that really is a message.
    if (type != MAPI_MESSAGE) throw ToolError{MAPI_E_INVALID_ENTRYID, "not a message"};
    dumpMessage(static_cast<IMessage*>(obj.get()), "", out);
}

// Needs no profile or session. The storage is declared first, so it is still there when the
// message is released.
void cmdDumpFile(const Args& a, std::ostream& out) {
    Parsed p = parse(a, {}, 1);
    ComPtr<IStorage> stg;
    ComPtr<IMessage> m = openFileMessage(p.pos[0], stg);
    dumpMessage(m.get(), "", out);
}

} // namespace msgstore::tool
