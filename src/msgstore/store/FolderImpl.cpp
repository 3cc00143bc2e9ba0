/*
 * Implements a folder as a store context plus an object number, with its state read from the
 * profile database on each call. Operations run inside guarded, and most first call self() to
 * confirm that the folder still exists. Changes are made in a write transaction, and a return
 * before commit abandons them. A folder's name lives in two places, the display name property and
 * the case-folded lookup key in its objects row, and both must change together. Entry ids from
 * callers are reduced to object numbers and then checked for type and parent.
 */
#include "msgstore/store/FolderImpl.h"

#include "msgstore/core/Faults.h"
#include "msgstore/store/StoreMessage.h"
#include "msgstore/store/StoreObjects.h"
#include "msgstore/store/StoreProps.h"

namespace msgstore {

using namespace mapi;

namespace {
constexpr ULONG MAPI_ASSOCIATED = 0x00000040;
constexpr ULONG PR_COMMENT_W = 0x3004001F;
} // namespace

// Rereads the row on each call, because the folder may have been deleted since this object was
// made. Code calling it must be ready for the StoreError.
ObjectRow FolderImpl::self() {
    std::optional<ObjectRow> row = ctx_.db->object(num_);
    if (!row || row->type != MAPI_FOLDER) throw StoreError{MAPI_E_OBJECT_DELETED};
    return *row;
}

// Returns 0 both for an id that does not parse and for one from another store. Zero is free for
// this use because SQLite's automatic row numbers start at 1.
std::uint64_t FolderImpl::numberOf(ULONG cb, const ENTRYID* entryId) const {
    eid::Uid owner{};
    std::uint64_t num = 0;
    if (!eid::parseObject(reinterpret_cast<const std::uint8_t*>(entryId), cb, owner, num)) return 0;
    return owner == ctx_.store.uid ? num : 0;
}

HRESULT FolderImpl::readProps(PropBag& out) {
    return guarded(*ctx_.db, [&]() -> HRESULT {
        // Called just for its exception: loadProps on a deleted folder would give an empty bag and
        // look like success.
        self();
        out = ctx_.db->loadProps(num_);
        return S_OK;
    });
}

// Stores property changes, giving the display name extra checks because it must be non-empty and
// unique among sibling folders.
HRESULT FolderImpl::writeProps(const std::vector<PropValue>& set, const std::vector<ULONG>& removeIds) {
    return guarded(*ctx_.db, [&]() -> HRESULT {
        ProfileDb& db = *ctx_.db;
        Txn t(db.db(), true);
        ObjectRow row = self();
        for (const PropValue& v : set) {
            if (v.id() != PROP_ID(PR_DISPLAY_NAME_W)) continue;
            std::u16string name = v.asString();
            if (name.empty()) return MAPI_E_INVALID_PARAMETER;
            // The root folder has parent 0 and so no siblings to collide with.
            if (row.parent) {
                std::optional<std::uint64_t> other = db.folderByName(row.parent, name);
                // Finding this folder itself is no collision. Renaming "Inbox" to "INBOX" gives
                // the same folded key, so the lookup returns num_ and the change of case is
                // allowed.
                if (other && *other != num_) return MAPI_E_COLLISION;
            }
            // Updates the lookup key; the writeProps call below stores the spelling that is
            // displayed. Without this line folderByName would go on finding the old name.
            db.setFolderName(num_, name);
        }
        for (ULONG id : removeIds)
            if (id == PROP_ID(PR_DISPLAY_NAME_W)) return MAPI_E_NO_ACCESS;  // a folder keeps its name
        db.writeProps(num_, set, removeIds);
        t.commit();
        return S_OK;
    });
}

std::vector<ULONG> FolderImpl::computedTags() { return folderComputedTags(); }

// Returns a value instead of an HRESULT, so it takes the lock and catches StoreError itself. A
// deleted folder or a database error thus appears as an absent property.
std::optional<PropValue> FolderImpl::computedProp(ULONG id) {
    try {
        std::lock_guard<std::recursive_mutex> g(ctx_.db->mutex);
        std::optional<ObjectRow> row = ctx_.db->object(num_);
        if (!row) return std::nullopt;
        return folderComputed(ctx_, *row, id);
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

HRESULT FolderImpl::GetContentsTable(ULONG flags, IMAPITable** table) {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = nullptr;
    if (flags & MAPI_ASSOCIATED) return MAPI_E_NO_SUPPORT;
    if (flags & ~(MAPI_UNICODE | MAPI_DEFERRED_ERRORS)) return MAPI_E_UNKNOWN_FLAGS;
    return guarded(*ctx_.db, [&]() -> HRESULT {
        // One transaction covers the existence check and the child listing. It is not committed
        // because nothing is written.
        Txn t(ctx_.db->db(), false);
        self();
        // The source receives the child numbers as they stand now, in ascending order, which is
        // the order of creation.
        auto source = std::make_shared<ObjectRowSource>(ctx_, ctx_.db->children(num_, MAPI_MESSAGE));
        *table = new TableImpl({PR_ENTRYID, PR_INSTANCE_KEY, PR_MESSAGE_FLAGS, PR_SUBJECT_W, PR_SENDER_NAME_W,
                                PR_MESSAGE_DELIVERY_TIME, PR_MESSAGE_SIZE, PR_HASATTACH},
                               std::move(source));
        return S_OK;
    });
}

HRESULT FolderImpl::GetHierarchyTable(ULONG flags, IMAPITable** table) {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = nullptr;
    if (flags & ~(MAPI_UNICODE | MAPI_DEFERRED_ERRORS)) return MAPI_E_UNKNOWN_FLAGS;  // one level only
    return guarded(*ctx_.db, [&]() -> HRESULT {
        Txn t(ctx_.db->db(), false);
        self();
        auto source = std::make_shared<ObjectRowSource>(ctx_, ctx_.db->children(num_, MAPI_FOLDER));
        *table = new TableImpl({PR_ENTRYID, PR_DISPLAY_NAME_W, PR_INSTANCE_KEY, PR_SUBFOLDERS, PR_CONTAINER_CLASS_W,
                                PR_CONTENT_COUNT, PR_CONTENT_UNREAD},
                               std::move(source));
        return S_OK;
    });
}

HRESULT FolderImpl::OpenEntry(ULONG cbEntryId, const ENTRYID* entryId, const IID* iface, ULONG /*flags*/,
                              ULONG* objType, IUnknown** out) {
    return openStoreEntry(ctx_, cbEntryId, entryId, iface, objType, out);
}

// Makes an unsaved message: nothing is inserted here, and the object starts with number 0, this
// folder as parent and empty content.
HRESULT FolderImpl::CreateMessage(const IID* iface, ULONG flags, IMessage** message) {
    if (!message) return MAPI_E_INVALID_PARAMETER;
    *message = nullptr;
    if (flags & MAPI_ASSOCIATED) return MAPI_E_NO_SUPPORT;
    if (flags & ~MAPI_DEFERRED_ERRORS) return MAPI_E_UNKNOWN_FLAGS;
    if (!ifaceAllowed(iface, {IID_IMAPIProp, IID_IMessage})) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    return guarded(*ctx_.db, [&]() -> HRESULT {
        self();
        *message = new StoreMessage(ctx_, 0, num_, MsgContent{});
        return S_OK;
    });
}

HRESULT FolderImpl::DeleteMessages(const ENTRYLIST* messages, ULONG_PTR /*uiParam*/, void* /*progress*/,
                                   ULONG flags) {
    // A null array is acceptable when the count is zero; the call then succeeds without deleting
    // anything.
    if (!messages || (messages->cValues && !messages->lpbin)) return MAPI_E_INVALID_PARAMETER;
    if (flags & ~MESSAGE_DIALOG) return MAPI_E_UNKNOWN_FLAGS;
    return guarded(*ctx_.db, [&]() -> HRESULT {
        ProfileDb& db = *ctx_.db;
        Txn t(db.db(), true);
        self();
        bool partial = false;
        for (ULONG i = 0; i < messages->cValues; ++i) {
            const SBinary& b = messages->lpbin[i];
            std::uint64_t num = numberOf(b.cb, reinterpret_cast<const ENTRYID*>(b.lpb));
            std::optional<ObjectRow> row = num ? db.object(num) : std::nullopt;
            // Skips ids that are malformed, foreign, already deleted, not messages or in another
            // folder. If the same id is listed twice, the first deletes the row and the second
            // finds none, so the result is a partial completion.
            if (!row || row->type != MAPI_MESSAGE || row->parent != num_) {
                partial = true;
                continue;
            }
            db.deleteObject(num);
        }
        // Skipped entries do not undo the others: the deletions that succeeded are committed
        // together.
        t.commit();
        return partial ? MAPI_W_PARTIAL_COMPLETION : S_OK;
    });
}

HRESULT FolderImpl::CreateFolder(ULONG folderType, const char16_t* name, const char16_t* comment, const IID* iface,
                                 ULONG flags, IMAPIFolder** folder) {
    if (!folder) return MAPI_E_INVALID_PARAMETER;
    *folder = nullptr;
    if (!name || !name[0]) return MAPI_E_INVALID_PARAMETER;
    // Search folders are a known type that is not supported, so they get a different code from an
    // unknown type.
    if (folderType == FOLDER_SEARCH) return MAPI_E_NO_SUPPORT;
    if (folderType != FOLDER_GENERIC) return MAPI_E_INVALID_PARAMETER;
    if (flags & ~(OPEN_IF_EXISTS | MAPI_UNICODE | MAPI_DEFERRED_ERRORS)) return MAPI_E_UNKNOWN_FLAGS;
    if (!ifaceAllowed(iface, {IID_IMAPIProp, IID_IMAPIContainer, IID_IMAPIFolder}))
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    std::u16string fname(name);
    return guarded(*ctx_.db, [&]() -> HRESULT {
        ProfileDb& db = *ctx_.db;
        Txn t(db.db(), true);
        self();
        // The match ignores case. With OPEN_IF_EXISTS the existing folder is returned as it is and
        // the comment argument is not applied; no commit is needed because nothing changed.
        if (std::optional<std::uint64_t> existing = db.folderByName(num_, fname)) {
            if (!(flags & OPEN_IF_EXISTS)) return MAPI_E_COLLISION;
            *folder = new FolderImpl(ctx_, *existing);
            return S_OK;
        }
        // The false argument marks the folder as not special, which is what lets DeleteFolder
        // remove it later.
        std::uint64_t num = db.insertObject(ctx_.store.id, MAPI_FOLDER, num_, FOLDER_GENERIC, false, fname);
        // The objects row holds just the folded key, so the name as typed has to be stored as a
        // property too.
        std::vector<PropValue> props{PropValue::ofString(PR_DISPLAY_NAME_W, fname)};
        if (comment && comment[0]) props.push_back(PropValue::ofString(PR_COMMENT_W, comment));
        db.writeProps(num, props, {});
        // Commits before the object is built, so a failed commit cannot hand the caller a folder
        // that was not stored.
        t.commit();
        *folder = new FolderImpl(ctx_, num);
        return S_OK;
    });
}

HRESULT FolderImpl::DeleteFolder(ULONG cbEntryId, const ENTRYID* entryId, ULONG_PTR /*uiParam*/, void* /*progress*/,
                                 ULONG flags) {
    HRESULT fault;
    // The fault hook comes before all argument checks, so an armed fault is returned whatever the
    // arguments are.
    if (faults::fire(FaultKind::DeleteFolder, 0, fault)) return fault;
    if (flags & (DEL_FOLDERS | DEL_MESSAGES)) return MAPI_E_NO_SUPPORT;  // only empty folders are deleted
    if (flags & ~0x2u /* FOLDER_DIALOG */) return MAPI_E_UNKNOWN_FLAGS;
    std::uint64_t num = numberOf(cbEntryId, entryId);
    if (!num) return MAPI_E_INVALID_ENTRYID;
    return guarded(*ctx_.db, [&]() -> HRESULT {
        ProfileDb& db = *ctx_.db;
        Txn t(db.db(), true);
        self();
        std::optional<ObjectRow> row = db.object(num);
        if (!row || row->type != MAPI_FOLDER || row->parent != num_) return MAPI_E_NOT_FOUND;
        // Special folders, such as those createStore makes, cannot be deleted.
        if (row->special) return MAPI_E_NO_ACCESS;
        // Both counts are taken in the same transaction as the delete, which matters because
        // deleteObject does not remove children. A folder holding both kinds reports its
        // subfolders first.
        if (db.countChildren(num, MAPI_FOLDER) > 0) return MAPI_E_HAS_FOLDERS;
        if (db.countChildren(num, MAPI_MESSAGE) > 0) return MAPI_E_HAS_MESSAGES;
        db.deleteObject(num);
        t.commit();
        return S_OK;
    });
}

HRESULT FolderImpl::GetMessageStatus(ULONG cbEntryId, const ENTRYID* entryId, ULONG /*flags*/, ULONG* status) {
    if (!status) return MAPI_E_INVALID_PARAMETER;
    std::uint64_t num = numberOf(cbEntryId, entryId);
    if (!num) return MAPI_E_INVALID_ENTRYID;
    return guarded(*ctx_.db, [&]() -> HRESULT {
        std::optional<ObjectRow> row = ctx_.db->object(num);
        // The message must lie directly in this folder; on failure *status is left untouched.
        if (!row || row->type != MAPI_MESSAGE || row->parent != num_) return MAPI_E_NOT_FOUND;
        *status = row->status;
        return S_OK;
    });
}

} // namespace msgstore
