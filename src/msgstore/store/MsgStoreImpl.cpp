/*
 * Implements an open message store over the profile database. Its properties are kept under the
 * store's own object number, and OpenEntry hands entry ids to the lookup that folders use too.
 * Receive folders are registered per message class, and a lookup picks the most specific class
 * that matches.
 */
#include "msgstore/store/MsgStoreImpl.h"

#include "msgstore/store/StoreObjects.h"
#include "msgstore/store/StoreProps.h"
#include "platform/text/Utf.h"

namespace msgstore {

using namespace mapi;

HRESULT MsgStoreImpl::readProps(PropBag& out) {
    return guarded(*ctx_.db, [&]() -> HRESULT {
        // Properties belong to store.obj, the store's row in the objects table; store.id is the
        // row in the stores table and would select another object's properties.
        out = ctx_.db->loadProps(ctx_.store.obj);
        return S_OK;
    });
}

HRESULT MsgStoreImpl::writeProps(const std::vector<PropValue>& set, const std::vector<ULONG>& removeIds) {
    return guarded(*ctx_.db, [&]() -> HRESULT {
        Txn t(ctx_.db->db(), true);
        ctx_.db->writeProps(ctx_.store.obj, set, removeIds);
        t.commit();
        return S_OK;
    });
}

std::vector<ULONG> MsgStoreImpl::computedTags() { return storeComputedTags(); }

std::optional<PropValue> MsgStoreImpl::computedProp(ULONG id) { return storeComputed(ctx_, id); }

HRESULT MsgStoreImpl::OpenEntry(ULONG cbEntryId, const ENTRYID* entryId, const IID* iface, ULONG /*flags*/,
                                ULONG* objType, IUnknown** out) {
    return openStoreEntry(ctx_, cbEntryId, entryId, iface, objType, out);
}

// Clears its outputs first and fills the entry id last, so a failure leaves the id null and its
// size zero.
HRESULT MsgStoreImpl::GetReceiveFolder(const char16_t* messageClass, ULONG /*flags*/, ULONG* cbEntryId,
                                       ENTRYID** entryId, char16_t** explicitClass) {
    if (!cbEntryId || !entryId) return MAPI_E_INVALID_PARAMETER;
    *cbEntryId = 0;
    *entryId = nullptr;
    if (explicitClass) *explicitClass = nullptr;
    // A null class is treated as empty, which matches just an entry registered for the empty
    // class.
    std::u16string cls = messageClass ? std::u16string(messageClass) : std::u16string();
    return guarded(*ctx_.db, [&]() -> HRESULT {
        // The longest registered class that is the class itself or a "."-separated prefix of it.
        const std::pair<std::u16string, std::uint64_t>* best = nullptr;
        // Must stay a named variable, because best points into it until the end of the call.
        auto entries = ctx_.db->receiveFolders(ctx_.store.id);
        for (const auto& e : entries) {
            const std::u16string& k = e.first;
            // An empty key matches any class. With "" and "IPM" registered, "IPM.Note" matches
            // "IPM" because the character at index 3 is a dot, and the longer key wins. "IPMX" has
            // no dot there and falls back to "".
            bool match = k.empty() || platform::equalsNoCase(k, cls) ||
                         (cls.size() > k.size() && cls[k.size()] == u'.' &&
                          platform::equalsNoCase(k, std::u16string_view(cls).substr(0, k.size())));
            if (match && (!best || k.size() > best->first.size())) best = &e;
        }
        if (!best) return MAPI_E_NOT_FOUND;
        Bytes id = eid::object(ctx_.store.uid, best->second);
        auto* idCopy = static_cast<ENTRYID*>(allocCopy(id.data(), id.size(), nullptr));
        if (!idCopy) return MAPI_E_NOT_ENOUGH_MEMORY;
        if (explicitClass) {
            Bytes z = utf16Bytes(best->first);
            // The two zero bytes form the UTF-16 terminator, which has to be inside the copied
            // size.
            z.push_back(0);
            z.push_back(0);
            *explicitClass = static_cast<char16_t*>(allocCopy(z.data(), z.size(), nullptr));
            if (!*explicitClass) {
                // The caller receives neither buffer on failure, so the first copy has to be
                // released here.
                freeBuffer(idCopy);
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
        }
        *cbEntryId = static_cast<ULONG>(id.size());
        *entryId = idCopy;
        return S_OK;
    });
}

HRESULT MsgStoreImpl::GetReceiveFolderTable(ULONG /*flags*/, IMAPITable** table) {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = nullptr;
    return guarded(*ctx_.db, [&]() -> HRESULT {
        std::vector<PropBag> rows;
        for (const auto& [cls, folder] : ctx_.db->receiveFolders(ctx_.store.id)) {
            PropBag r;
            Bytes id = eid::object(ctx_.store.uid, folder);
            r[PROP_ID(PR_ENTRYID)] = PropValue::ofBinary(PR_ENTRYID, id);
            // The record key is the entry id without its four leading flag bytes.
            r[PROP_ID(PR_RECORD_KEY)] = PropValue::ofBinary(PR_RECORD_KEY, Bytes(id.begin() + 4, id.end()));
            r[PROP_ID(PR_MESSAGE_CLASS_W)] = PropValue::ofString(PR_MESSAGE_CLASS_W, cls);
            rows.push_back(std::move(r));
        }
        *table = new TableImpl({PR_ENTRYID, PR_RECORD_KEY, PR_MESSAGE_CLASS_W},
                               std::make_shared<BagRowSource>(std::move(rows)));
        return S_OK;
    });
}

} // namespace msgstore
