/*
 * Resolves an address-book entry id to a mail user object. AddrBookImpl::OpenEntry forwards to
 * openAddressEntry, which checks the id's owner, loads the user's property bag from the profile
 * database and wraps it in a MailUserImpl.
 */
#include "msgstore/store/AddrBookImpl.h"

namespace msgstore {

using namespace mapi;

// These two values are not part of the bag that addUser stores, so they are supplied here. The ids
// handled must stay in step with computedTags.
std::optional<PropValue> MailUserImpl::computedProp(ULONG id) {
    if (id == PROP_ID(PR_ENTRYID)) return PropValue::ofBinary(PR_ENTRYID, entryId_);
    if (id == PROP_ID(PR_OBJECT_TYPE)) return PropValue::ofLong(PR_OBJECT_TYPE, MAPI_MAILUSER);
    return std::nullopt;
}

HRESULT openAddressEntry(ProfileDb& db, ULONG cb, const ENTRYID* entryId, const IID* iface, ULONG* objType,
                         IUnknown** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    if (!entryId) return MAPI_E_NO_SUPPORT;  // no containers to browse
    if (!ifaceAllowed(iface, {IID_IMAPIProp, IID_IMailUser})) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    return guarded(db, [&]() -> HRESULT {
        eid::Uid owner{};
        std::uint64_t num = 0;
        // The id must parse and also carry this profile's address-book uid, since a user number
        // has meaning only within its own database.
        if (!eid::parseObject(reinterpret_cast<const std::uint8_t*>(entryId), cb, owner, num) ||
            owner != db.addressBookUid())
            return MAPI_E_UNKNOWN_ENTRYID;
        std::optional<PropBag> props = db.user(num);
        if (!props) return MAPI_E_NOT_FOUND;
        *out = new MailUserImpl(std::move(*props), eid::object(owner, num));
        if (objType) *objType = MAPI_MAILUSER;
        return S_OK;
    });
}

HRESULT AddrBookImpl::OpenEntry(ULONG cbEntryId, const ENTRYID* entryId, const IID* iface, ULONG /*flags*/,
                                ULONG* objType, IUnknown** out) {
    return openAddressEntry(*db_, cbEntryId, entryId, iface, objType, out);
}

} // namespace msgstore
