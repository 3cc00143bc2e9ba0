/*
 * Derives the properties that follow from an object's identity, place and content: entry ids and
 * keys from the store uid and object number, counts from the child rows, size, attachment flag and
 * display lines from the message. Folders, messages and the store itself each have a tag list and
 * a value function. The value functions try the identity properties they share first, then their
 * own, and give no value for an id they do not cover.
 */
#include "msgstore/store/StoreProps.h"

namespace msgstore {

using namespace mapi;

namespace {

// An entry id starts with four flag bytes; the key is what follows them, so it depends on the
// provider data and not on the flags.
Bytes recordKey(const eid::Uid& uid, std::uint64_t num) {
    Bytes e = eid::object(uid, num);
    return Bytes(e.begin() + 4, e.end());
}

// Gives the values that are the same for every object of a store. An empty result means the id is
// none of these, and the caller goes on with its own.
std::optional<PropValue> storeIdentity(const StoreCtx& ctx, ULONG id) {
    if (id == PROP_ID(PR_STORE_ENTRYID)) return PropValue::ofBinary(PR_STORE_ENTRYID, eid::store(ctx.store.uid));
    if (id == PROP_ID(PR_STORE_RECORD_KEY)) return PropValue::ofBinary(PR_STORE_RECORD_KEY, eid::toBytes(ctx.store.uid));
    if (id == PROP_ID(PR_MDB_PROVIDER)) return PropValue::ofBinary(PR_MDB_PROVIDER, eid::toBytes(eid::kStoreProvider));
    return std::nullopt;
}

// A message counts as read only when its flags are stored and have the read bit; one without
// stored flags is unread.
bool isUnread(ProfileDb& db, std::uint64_t msg) {
    std::optional<PropValue> f = db.loadProp(msg, PROP_ID(PR_MESSAGE_FLAGS));
    return !f || (static_cast<ULONG>(f->asLong()) & MSGFLAG_READ) == 0;
}

} // namespace

ULONG storedCodePage(ProfileDb& db, std::uint64_t num) {
    PropBag bag;
    // Loads just these two properties instead of the whole message. Either may be missing;
    // messageCodePage then decides from what is in the bag.
    for (ULONG tag : {PR_INTERNET_CPID, PR_MESSAGE_CODEPAGE})
        if (std::optional<PropValue> v = db.loadProp(num, PROP_ID(tag))) bag[v->id()] = std::move(*v);
    return messageCodePage(bag);
}

std::u16string displayList(const std::vector<PropBag>& recipients, ULONG recipientType, ULONG codePage) {
    std::u16string out;
    for (const PropBag& r : recipients) {
        auto t = r.find(PROP_ID(PR_RECIPIENT_TYPE));
        // A recipient without a type counts as MAPI_TO. The mask drops the top four bits, which
        // MAPI uses for flags: 0x80000001 becomes 1, which is MAPI_TO, and still matches.
        ULONG type = t == r.end() ? MAPI_TO : static_cast<ULONG>(t->second.asLong()) & 0x0FFFFFFF;
        if (type != recipientType) continue;
        auto n = r.find(PROP_ID(PR_DISPLAY_NAME_W));
        // The address stands in for a missing name. A recipient with neither is skipped before the
        // separator is added, so it leaves no gap in the list.
        if (n == r.end()) n = r.find(PROP_ID(PR_EMAIL_ADDRESS_W));
        if (n == r.end()) continue;
        if (!out.empty()) out += u"; ";
        out += n->second.asString(codePage);
    }
    return out;
}

std::vector<ULONG> folderComputedTags() {
    return {PR_ENTRYID,      PR_RECORD_KEY,     PR_PARENT_ENTRYID, PR_STORE_ENTRYID,  PR_STORE_RECORD_KEY,
            PR_MDB_PROVIDER, PR_OBJECT_TYPE,    PR_FOLDER_TYPE,    PR_SUBFOLDERS,     PR_CONTENT_COUNT,
            PR_CONTENT_UNREAD, PR_ACCESS,       PR_ACCESS_LEVEL};
}

std::optional<PropValue> folderComputed(const StoreCtx& ctx, const ObjectRow& f, ULONG id) {
    ProfileDb& db = *ctx.db;
    if (auto v = storeIdentity(ctx, id)) return v;
    if (id == PROP_ID(PR_ENTRYID)) return PropValue::ofBinary(PR_ENTRYID, eid::object(ctx.store.uid, f.num));
    if (id == PROP_ID(PR_RECORD_KEY)) return PropValue::ofBinary(PR_RECORD_KEY, recordKey(ctx.store.uid, f.num));
    // A folder without a parent has parent 0 and reports itself: number 5 with parent 0 gives the
    // entry id of 5.
    if (id == PROP_ID(PR_PARENT_ENTRYID))
        return PropValue::ofBinary(PR_PARENT_ENTRYID, eid::object(ctx.store.uid, f.parent ? f.parent : f.num));
    if (id == PROP_ID(PR_OBJECT_TYPE)) return PropValue::ofLong(PR_OBJECT_TYPE, MAPI_FOLDER);
    if (id == PROP_ID(PR_FOLDER_TYPE)) return PropValue::ofLong(PR_FOLDER_TYPE, static_cast<std::int32_t>(f.folderType));
    if (id == PROP_ID(PR_SUBFOLDERS)) return PropValue::ofBool(PR_SUBFOLDERS, db.countChildren(f.num, MAPI_FOLDER) > 0);
    if (id == PROP_ID(PR_CONTENT_COUNT))
        return PropValue::ofLong(PR_CONTENT_COUNT, static_cast<std::int32_t>(db.countChildren(f.num, MAPI_MESSAGE)));
    if (id == PROP_ID(PR_CONTENT_UNREAD)) {
        // Loads the flags of every message in the folder on each request, so the cost grows with
        // the folder.
        std::int32_t n = 0;
        for (std::uint64_t m : db.children(f.num, MAPI_MESSAGE)) n += isUnread(db, m) ? 1 : 0;
        return PropValue::ofLong(PR_CONTENT_UNREAD, n);
    }
    if (id == PROP_ID(PR_ACCESS)) {
        ULONG a = MAPI_ACCESS_READ | MAPI_ACCESS_MODIFY | MAPI_ACCESS_CREATE_HIERARCHY | MAPI_ACCESS_CREATE_CONTENTS;
        // Special folders keep the other rights but are not offered for deletion.
        if (!f.special) a |= MAPI_ACCESS_DELETE;
        return PropValue::ofLong(PR_ACCESS, static_cast<std::int32_t>(a));
    }
    if (id == PROP_ID(PR_ACCESS_LEVEL)) return PropValue::ofLong(PR_ACCESS_LEVEL, static_cast<std::int32_t>(MAPI_MODIFY));
    return std::nullopt;
}

// ObjectRowSource answers these ids from messageComputed before it looks at stored properties. The
// display lines are handled there too but are left out here, which lets a stored line go first;
// adding them would reverse that.
std::vector<ULONG> messageComputedTags() {
    return {PR_ENTRYID,     PR_RECORD_KEY,   PR_PARENT_ENTRYID, PR_STORE_ENTRYID, PR_STORE_RECORD_KEY,
            PR_MDB_PROVIDER, PR_OBJECT_TYPE, PR_ACCESS,         PR_ACCESS_LEVEL,  PR_MESSAGE_SIZE,
            PR_HASATTACH};
}

std::optional<PropValue> messageComputed(const StoreCtx& ctx, std::uint64_t num, std::uint64_t parent,
                                         const MsgContent* content, ULONG id) {
    ProfileDb& db = *ctx.db;
    if (auto v = storeIdentity(ctx, id)) return v;
    if (id == PROP_ID(PR_ENTRYID))
        return num ? std::optional<PropValue>(PropValue::ofBinary(PR_ENTRYID, eid::object(ctx.store.uid, num)))
                   : std::nullopt;
    if (id == PROP_ID(PR_RECORD_KEY))
        return num ? std::optional<PropValue>(PropValue::ofBinary(PR_RECORD_KEY, recordKey(ctx.store.uid, num)))
                   : std::nullopt;
    if (id == PROP_ID(PR_PARENT_ENTRYID)) return PropValue::ofBinary(PR_PARENT_ENTRYID, eid::object(ctx.store.uid, parent));
    if (id == PROP_ID(PR_OBJECT_TYPE)) return PropValue::ofLong(PR_OBJECT_TYPE, MAPI_MESSAGE);
    if (id == PROP_ID(PR_ACCESS))
        return PropValue::ofLong(PR_ACCESS, static_cast<std::int32_t>(MAPI_ACCESS_READ | MAPI_ACCESS_MODIFY |
                                                                       MAPI_ACCESS_DELETE));
    if (id == PROP_ID(PR_ACCESS_LEVEL)) return PropValue::ofLong(PR_ACCESS_LEVEL, static_cast<std::int32_t>(MAPI_MODIFY));
    if (id == PROP_ID(PR_MESSAGE_SIZE)) {
        if (content) return PropValue::ofLong(PR_MESSAGE_SIZE, messageSize(*content));
        // With no open content the size comes from the object's row; a row that is gone gives 0,
        // not a missing value.
        auto row = db.object(num);
        return PropValue::ofLong(PR_MESSAGE_SIZE, row ? static_cast<std::int32_t>(row->size) : 0);
    }
    if (id == PROP_ID(PR_HASATTACH)) {
        bool has = content ? !content->attachments.empty() : !db.loadParts(num, PartKind::Attachment).empty();
        return PropValue::ofBool(PR_HASATTACH, has);
    }
    // 0 can stand for "not a display line" because MAPI_TO, MAPI_CC and MAPI_BCC are 1, 2 and 3.
    ULONG rtype = id == PROP_ID(PR_DISPLAY_TO_W) ? MAPI_TO
                  : id == PROP_ID(PR_DISPLAY_CC_W) ? MAPI_CC
                  : id == PROP_ID(PR_DISPLAY_BCC_W) ? MAPI_BCC
                                                    : 0;
    if (rtype) {
        std::u16string list;
        if (content) {
            // Takes the recipients of the open message, so changes not saved yet show in the line.
            list = displayList(content->recipients, rtype, messageCodePage(content->props));
        } else {
            list = displayList(db.loadParts(num, PartKind::Recipient), rtype, storedCodePage(db, num));
        }
        // The tag is rebuilt from the id as Unicode: 0x0E04 becomes 0x0E04001F. With no matching
        // recipient the value is an empty string, not a missing property.
        return PropValue::ofString(PROP_TAG(PT_UNICODE, id), list);
    }
    return std::nullopt;
}

std::vector<ULONG> storeComputedTags() {
    return {PR_ENTRYID, PR_RECORD_KEY, PR_STORE_ENTRYID, PR_STORE_RECORD_KEY, PR_MDB_PROVIDER, PR_OBJECT_TYPE,
            PR_DEFAULT_STORE};
}

std::optional<PropValue> storeComputed(const StoreCtx& ctx, ULONG id) {
    if (auto v = storeIdentity(ctx, id)) return v;
    // For the store object itself this holds the same bytes as PR_STORE_ENTRYID, and the record
    // key below the same as PR_STORE_RECORD_KEY.
    if (id == PROP_ID(PR_ENTRYID)) return PropValue::ofBinary(PR_ENTRYID, eid::store(ctx.store.uid));
    if (id == PROP_ID(PR_RECORD_KEY)) return PropValue::ofBinary(PR_RECORD_KEY, eid::toBytes(ctx.store.uid));
    if (id == PROP_ID(PR_OBJECT_TYPE)) return PropValue::ofLong(PR_OBJECT_TYPE, MAPI_STORE);
    if (id == PROP_ID(PR_DEFAULT_STORE)) return PropValue::ofBool(PR_DEFAULT_STORE, ctx.store.isDefault);
    return std::nullopt;
}

} // namespace msgstore
