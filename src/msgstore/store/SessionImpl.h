#pragma once
// A logged-on session on one mail profile.
#include <memory>

#include "msgstore/core/ComObject.h"
#include "msgstore/store/ProfileDb.h"

namespace msgstore {

class SessionImpl final : public ComObject<mapi::IMAPISession> {
public:
    SessionImpl(std::shared_ptr<ProfileDb> db, std::u16string profile)
        : db_(std::move(db)), profile_(std::move(profile)) {}

    // Logs on to the named profile, or with MAPI_USE_DEFAULT (or no name) to the default one.
    // A missing profile, profiles file or database gives MAPI_E_LOGON_FAILED.
    static HRESULT logon(const char16_t* profileName, mapi::ULONG flags, mapi::IMAPISession** out);

    HRESULT GetMsgStoresTable(mapi::ULONG flags, mapi::IMAPITable** table) override;
    HRESULT OpenMsgStore(mapi::ULONG_PTR uiParam, mapi::ULONG cbEntryId, const mapi::ENTRYID* entryId,
                         const mapi::IID* iface, mapi::ULONG flags, mapi::IMsgStore** store) override;
    HRESULT OpenEntry(mapi::ULONG cbEntryId, const mapi::ENTRYID* entryId, const mapi::IID* iface, mapi::ULONG flags,
                      mapi::ULONG* objType, mapi::IUnknown** out) override;
    HRESULT CompareEntryIDs(mapi::ULONG cbEntryId1, const mapi::ENTRYID* entryId1, mapi::ULONG cbEntryId2,
                            const mapi::ENTRYID* entryId2, mapi::ULONG flags, mapi::ULONG* result) override;
    HRESULT OpenAddressBook(mapi::ULONG_PTR uiParam, const mapi::IID* iface, mapi::ULONG flags,
                            mapi::IAddrBook** addrBook) override;
    HRESULT GetStatusTable(mapi::ULONG flags, mapi::IMAPITable** table) override;
    HRESULT Logoff(mapi::ULONG_PTR uiParam, mapi::ULONG flags, mapi::ULONG reserved) override;

protected:
    bool supports(const mapi::IID& iid) const override { return iid == mapi::IID_IMAPISession; }

private:
    // Which provider an entry id belongs to: 1 a store object, 2 a store, 3 the address book, 0 none.
    int kindOf(mapi::ULONG cb, const mapi::ENTRYID* entryId);

    std::shared_ptr<ProfileDb> db_;
    std::u16string profile_;
};

} // namespace msgstore
