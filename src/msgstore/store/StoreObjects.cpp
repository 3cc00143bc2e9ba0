/*
 * Turns object numbers and entry ids of one store into open folders and messages, and supplies the
 * cell values of tables over them. Opening by entry id just resolves the number and then takes the
 * same path as opening by number, so the store, type and interface checks are made in one place.
 * Table cells are read from the database on request, and a StoreError there becomes a missing
 * value.
 */
#include "msgstore/store/StoreObjects.h"

#include "msgstore/core/EntryId.h"
#include "msgstore/core/Faults.h"
#include "msgstore/store/FolderImpl.h"
#include "msgstore/store/StoreMessage.h"
#include "msgstore/store/StoreProps.h"

namespace msgstore {

using namespace mapi;

HRESULT openStoreObject(const StoreCtx& ctx, std::uint64_t num, const IID* iface, ULONG* objType, IUnknown** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    HRESULT fault;
    if (faults::fire(FaultKind::OpenObject, num, fault)) return fault;
    return guarded(*ctx.db, [&]() -> HRESULT {
        std::optional<ObjectRow> row = ctx.db->object(num);
        // The row names its store, so a number belonging to another store is reported as not found
        // instead of being opened under this context.
        if (!row || row->store != ctx.store.id) return MAPI_E_NOT_FOUND;
        if (row->type == MAPI_FOLDER) {
            if (!ifaceAllowed(iface, {IID_IMAPIProp, IID_IMAPIContainer, IID_IMAPIFolder}))
                return MAPI_E_INTERFACE_NOT_SUPPORTED;
            *out = new FolderImpl(ctx, num);
        } else if (row->type == MAPI_MESSAGE) {
            // Checked before the content is loaded, so a refused interface costs no read and
            // creates no object.
            if (!ifaceAllowed(iface, {IID_IMAPIProp, IID_IMessage})) return MAPI_E_INTERFACE_NOT_SUPPORTED;
            *out = new StoreMessage(ctx, num, row->parent, StoreMessage::load(*ctx.db, num));
        } else {
            return MAPI_E_NOT_FOUND;
        }
        if (objType) *objType = row->type;
        return S_OK;
    });
}

HRESULT openStoreEntry(const StoreCtx& ctx, ULONG cbEntryId, const ENTRYID* entryId, const IID* iface, ULONG* objType,
                       IUnknown** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    std::uint64_t num = 0;
    if (!entryId) {
        HRESULT hr = guarded(*ctx.db, [&]() -> HRESULT {
            num = ctx.db->rootFolder(ctx.store.id);
            return S_OK;
        });
        if (FAILED(hr)) return hr;
    } else {
        // The number alone could also match an object of this store, so the uid inside the entry
        // id has to match as well.
        eid::Uid owner{};
        if (!eid::parseObject(reinterpret_cast<const std::uint8_t*>(entryId), cbEntryId, owner, num) ||
            owner != ctx.store.uid)
            return MAPI_E_INVALID_ENTRYID;
    }
    return openStoreObject(ctx, num, iface, objType, out);
}

std::optional<PropValue> ObjectRowSource::value(std::uint64_t key, ULONG id) {
    try {
        // Held for the whole cell, so the row and the property are read without another holder of
        // this mutex changing them in between.
        std::lock_guard<std::recursive_mutex> g(ctx_.db->mutex);
        std::optional<ObjectRow> row = ctx_.db->object(key);
        if (!row) return std::nullopt;
        if (row->type == MAPI_FOLDER) {
            for (ULONG t : folderComputedTags())
                if (PROP_ID(t) == id) return folderComputed(ctx_, *row, id);
        } else {
            // Computed ids go first, so a stored property with the same id cannot replace them.
            for (ULONG t : messageComputedTags())
                if (PROP_ID(t) == id) return messageComputed(ctx_, key, row->parent, nullptr, id);
            // The display lines are not in messageComputedTags, so a stored line wins and one is
            // built from the saved recipients when none is stored.
            if (std::optional<PropValue> v = ctx_.db->loadProp(key, id)) return v;
            return messageComputed(ctx_, key, row->parent, nullptr, id);  // display lines
        }
        return ctx_.db->loadProp(key, id);
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

ULONG ObjectRowSource::codePage(std::uint64_t key) {
    try {
        std::lock_guard<std::recursive_mutex> g(ctx_.db->mutex);
        return storedCodePage(*ctx_.db, key);
    } catch (const StoreError&) {
        return 0;
    }
}

} // namespace msgstore
