/*
 * Declares the objects through which a profile's address book is read. A MailUserImpl carries its
 * own copy of one user's properties, while AddrBookImpl shares the profile database and looks
 * users up on request. Both refuse property writes, so users change through other code.
 */
#pragma once
// The address book of a profile: its users (senders of type "EX") opened by entry id.
#include "msgstore/core/PropObject.h"
#include "msgstore/store/StoreContext.h"

namespace msgstore {

// A snapshot of one user: it holds no database reference, so reading its properties touches no
// storage and does not show later changes.
class MailUserImpl final : public PropObject<mapi::IMailUser> {
public:
    MailUserImpl(PropBag props, Bytes entryId) : props_(std::move(props)), entryId_(std::move(entryId)) {}

protected:
    bool supports(const mapi::IID& iid) const override {
        return oneOf(iid, {mapi::IID_IMAPIProp, mapi::IID_IMailUser});
    }
    HRESULT readProps(PropBag& out) override {
        out = props_;
        return S_OK;
    }
    HRESULT writeProps(const std::vector<PropValue>&, const std::vector<mapi::ULONG>&) override {
        return mapi::MAPI_E_NO_ACCESS;
    }
    // Lists the ids that computedProp answers; a tag added here needs a matching case there.
    std::vector<mapi::ULONG> computedTags() override { return {mapi::PR_ENTRYID, mapi::PR_OBJECT_TYPE}; }
    std::optional<PropValue> computedProp(mapi::ULONG id) override;

private:
    PropBag props_;
    Bytes entryId_;
};

// The address book itself has no stored properties, so readProps succeeds with an empty bag.
class AddrBookImpl final : public PropObject<mapi::IAddrBook> {
public:
    explicit AddrBookImpl(std::shared_ptr<ProfileDb> db) : db_(std::move(db)) {}

    HRESULT OpenEntry(mapi::ULONG cbEntryId, const mapi::ENTRYID* entryId, const mapi::IID* iface, mapi::ULONG flags,
                      mapi::ULONG* objType, mapi::IUnknown** out) override;

protected:
    bool supports(const mapi::IID& iid) const override {
        return oneOf(iid, {mapi::IID_IMAPIProp, mapi::IID_IAddrBook});
    }
    HRESULT readProps(PropBag& out) override {
        out.clear();
        return S_OK;
    }
    HRESULT writeProps(const std::vector<PropValue>&, const std::vector<mapi::ULONG>&) override {
        return mapi::MAPI_E_NO_ACCESS;
    }

private:
    // Shared ownership keeps the database open for as long as this object exists.
    std::shared_ptr<ProfileDb> db_;
};

// Opens an address-book entry of the profile (used by the session too).
HRESULT openAddressEntry(ProfileDb& db, mapi::ULONG cb, const mapi::ENTRYID* entryId, const mapi::IID* iface,
                         mapi::ULONG* objType, mapi::IUnknown** out);

} // namespace msgstore
