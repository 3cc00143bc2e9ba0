/*
 * Turns a profile name into a session and routes MAPI entry ids to the objects behind them. The
 * logon step opens the profile database once; the session then holds it by shared pointer and
 * passes that pointer on to the stores and address book it opens. The store table, compare and
 * store-opening calls query it inside `guarded`, which holds the database lock and turns
 * StoreError into a result code. Entry ids are classified by kindOf, and its answer decides which
 * opener OpenEntry calls.
 */
#include "msgstore/store/SessionImpl.h"

#include "msgstore/api/MailHome.h"
#include "msgstore/core/Faults.h"
#include "msgstore/core/TableImpl.h"
#include "msgstore/store/AddrBookImpl.h"
#include "msgstore/store/MsgStoreImpl.h"
#include "msgstore/store/StoreObjects.h"
#include "platform/text/Utf.h"

namespace msgstore {

using namespace mapi;

namespace {
// Both constants are 1 but belong to different properties: this one goes into PR_RESOURCE_FLAGS of
// a store row, the next into PR_STATUS_CODE of the status row.
constexpr ULONG STATUS_DEFAULT_STORE = 0x00000001;
constexpr ULONG STATUS_AVAILABLE = 0x00000001;
} // namespace

HRESULT SessionImpl::logon(const char16_t* profileName, ULONG flags, IMAPISession** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    HRESULT fault;
    // A fault that fires here ends the logon with its own code, before the profile list is read.
    if (faults::fire(FaultKind::Logon, 0, fault)) return fault;
    ProfileList profiles = readProfiles();
    std::u16string name = profileName ? std::u16string(profileName) : std::u16string();
    // With MAPI_USE_DEFAULT the passed name is ignored even if such a profile exists. When the
    // list has no default, the name stays empty and the check below refuses it.
    if (name.empty() || (flags & MAPI_USE_DEFAULT)) name = profiles.defaultName;
    bool known = false;
    for (const auto& n : profiles.names) known = known || n == name;
    if (name.empty() || !known) return MAPI_E_LOGON_FAILED;
    // Whatever StoreError the opening throws, the caller sees only MAPI_E_LOGON_FAILED. The
    // session is created after the database has opened, so `*out` is still null on failure.
    try {
        auto db = std::make_shared<ProfileDb>(profileDbPath(name));
        *out = new SessionImpl(std::move(db), name);
        return S_OK;
    } catch (const StoreError&) {
        return MAPI_E_LOGON_FAILED;
    } catch (const std::bad_alloc&) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
}

// Tries the store form first, then the object form, and requires a uid this profile knows: a
// well-formed id of a store outside the profile gives 0. Store objects and address book entries
// share one form, so only the uid tells 1 from 3. It queries the database, so callers run it
// inside `guarded`.
int SessionImpl::kindOf(ULONG cb, const ENTRYID* entryId) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(entryId);
    eid::Uid uid{};
    std::uint64_t num = 0;
    if (eid::parseStore(p, cb, uid)) return db_->storeByUid(uid) ? 2 : 0;
    if (!eid::parseObject(p, cb, uid, num)) return 0;
    if (db_->storeByUid(uid)) return 1;
    return uid == db_->addressBookUid() ? 3 : 0;
}

HRESULT SessionImpl::GetMsgStoresTable(ULONG /*flags*/, IMAPITable** table) {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = nullptr;
    return guarded(*db_, [&]() -> HRESULT {
        std::vector<PropBag> rows;
        // The rows are gathered at the time of the call, under the lock. With two stores, the
        // first being the default, PR_RESOURCE_FLAGS is 1 in the first row and 0 in the second.
        for (const StoreRow& s : db_->stores()) {
            PropBag r;
            // Rows are keyed by property id, so a second put with the same id would replace the
            // first.
            auto put = [&r](PropValue v) { r[v.id()] = std::move(v); };
            put(PropValue::ofBinary(PR_ENTRYID, eid::store(s.uid)));
            put(PropValue::ofString(PR_DISPLAY_NAME_W, s.name));
            put(PropValue::ofBool(PR_DEFAULT_STORE, s.isDefault));
            put(PropValue::ofBinary(PR_RECORD_KEY, eid::toBytes(s.uid)));
            put(PropValue::ofBinary(PR_MDB_PROVIDER, eid::toBytes(eid::kStoreProvider)));
            put(PropValue::ofLong(PR_RESOURCE_FLAGS, s.isDefault ? STATUS_DEFAULT_STORE : 0));
            put(PropValue::ofLong(PR_OBJECT_TYPE, MAPI_STORE));
            rows.push_back(std::move(r));
        }
        *table = new TableImpl({PR_ENTRYID, PR_DISPLAY_NAME_W, PR_DEFAULT_STORE, PR_INSTANCE_KEY, PR_RECORD_KEY,
                                PR_RESOURCE_FLAGS, PR_MDB_PROVIDER},
                               std::make_shared<BagRowSource>(std::move(rows)));
        return S_OK;
    });
}

HRESULT SessionImpl::OpenMsgStore(ULONG_PTR /*uiParam*/, ULONG cbEntryId, const ENTRYID* entryId, const IID* iface,
                                  ULONG /*flags*/, IMsgStore** store) {
    if (!store) return MAPI_E_INVALID_PARAMETER;
    *store = nullptr;
    if (!ifaceAllowed(iface, {IID_IMAPIProp, IID_IMsgStore})) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    eid::Uid uid{};
    // Parsing needs no database, so a malformed id is refused before the lock is taken. A
    // well-formed id of an unknown store gets MAPI_E_NOT_FOUND further down instead.
    if (!eid::parseStore(reinterpret_cast<const std::uint8_t*>(entryId), cbEntryId, uid))
        return MAPI_E_INVALID_ENTRYID;
    return guarded(*db_, [&]() -> HRESULT {
        std::optional<StoreRow> row = db_->storeByUid(uid);
        if (!row) return MAPI_E_NOT_FOUND;
        HRESULT fault;
        // The fault is matched against the number of the store's own object, which is known only
        // once the row has been found.
        if (faults::fire(FaultKind::OpenObject, row->obj, fault)) return fault;
        *store = new MsgStoreImpl(StoreCtx{db_, *row});
        return S_OK;
    });
}

HRESULT SessionImpl::OpenEntry(ULONG cbEntryId, const ENTRYID* entryId, const IID* iface, ULONG flags,
                               ULONG* objType, IUnknown** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    if (!entryId) return MAPI_E_INVALID_ENTRYID;
    int kind = 0;
    StoreCtx ctx;
    std::uint64_t num = 0;
    // Only the classification and the copy of the store row happen in this locked block; the
    // openers below run after it has been left.
    HRESULT hr = guarded(*db_, [&]() -> HRESULT {
        kind = kindOf(cbEntryId, entryId);
        if (kind == 1) {
            eid::Uid uid{};
            eid::parseObject(reinterpret_cast<const std::uint8_t*>(entryId), cbEntryId, uid, num);
            // Kind 1 means kindOf has just found a store with this uid, and the lock is still
            // held, so the optional is dereferenced without another test.
            ctx = StoreCtx{db_, *db_->storeByUid(uid)};
        }
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    switch (kind) {
    case 1: return openStoreObject(ctx, num, iface, objType, out);
    case 2: {
        IMsgStore* store = nullptr;
        // The store is looked up again under a new lock, so this can still fail although the kind
        // was 2. `*out` and the object type are set only on success.
        hr = OpenMsgStore(0, cbEntryId, entryId, iface, flags, &store);
        if (SUCCEEDED(hr)) {
            *out = store;
            if (objType) *objType = MAPI_STORE;
        }
        return hr;
    }
    case 3: return openAddressEntry(*db_, cbEntryId, entryId, iface, objType, out);
    default: return MAPI_E_UNKNOWN_ENTRYID;
    }
}

HRESULT SessionImpl::CompareEntryIDs(ULONG cbEntryId1, const ENTRYID* entryId1, ULONG cbEntryId2,
                                     const ENTRYID* entryId2, ULONG /*flags*/, ULONG* result) {
    if (!result || !entryId1 || !entryId2) return MAPI_E_INVALID_PARAMETER;
    *result = 0;
    return guarded(*db_, [&]() -> HRESULT {
        int k1 = kindOf(cbEntryId1, entryId1);
        int k2 = kindOf(cbEntryId2, entryId2);
        // One known id is enough to go on: kinds 2 and 0 are still compared, and the call fails
        // only when both are 0.
        if (!k1 && !k2) return MAPI_E_UNKNOWN_ENTRYID;
        *result = eid::same(reinterpret_cast<const std::uint8_t*>(entryId1), cbEntryId1,
                            reinterpret_cast<const std::uint8_t*>(entryId2), cbEntryId2)
                      ? 1
                      : 0;
        return S_OK;
    });
}

// Reads nothing from the database here and so takes no lock; the address book gets its own share
// of the database pointer.
HRESULT SessionImpl::OpenAddressBook(ULONG_PTR /*uiParam*/, const IID* iface, ULONG /*flags*/, IAddrBook** addrBook) {
    if (!addrBook) return MAPI_E_INVALID_PARAMETER;
    *addrBook = nullptr;
    if (!ifaceAllowed(iface, {IID_IMAPIProp, IID_IAddrBook})) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    *addrBook = new AddrBookImpl(db_);
    return S_OK;
}

// Builds a table with a single row from constants and the profile name. The status is a fixed
// value, not a probe of the database, so no lock is needed.
HRESULT SessionImpl::GetStatusTable(ULONG /*flags*/, IMAPITable** table) {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    PropBag r;
    auto put = [&r](PropValue v) { r[v.id()] = std::move(v); };
    put(PropValue::ofString(PR_DISPLAY_NAME_W, profile_));
    put(PropValue::ofLong(PR_RESOURCE_TYPE, MAPI_SUBSYSTEM));
    put(PropValue::ofLong(PR_STATUS_CODE, STATUS_AVAILABLE));
    put(PropValue::ofString(PR_PROVIDER_DISPLAY_W, u"Message-store service"));
    put(PropValue::ofLong(PR_OBJECT_TYPE, MAPI_STATUS));
    *table = new TableImpl({PR_DISPLAY_NAME_W, PR_RESOURCE_TYPE, PR_STATUS_CODE, PR_PROVIDER_DISPLAY_W},
                           std::make_shared<BagRowSource>(std::vector<PropBag>{r}));
    return S_OK;
}

// Checks the flags and closes nothing: the database stays open until the last shared pointer to it
// is gone.
HRESULT SessionImpl::Logoff(ULONG_PTR /*uiParam*/, ULONG flags, ULONG /*reserved*/) {
    if (flags & ~(MAPI_LOGOFF_UI | 0x1u /* MAPI_LOGOFF_SHARED */)) return MAPI_E_UNKNOWN_FLAGS;
    return S_OK;
}

} // namespace msgstore
