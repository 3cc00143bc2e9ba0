/*
 * Declares the object for one open message store. It keeps nothing but the store context, so
 * properties and receive folders are read from the database when asked for.
 */
#pragma once
// An open message store: its own properties, its folders by entry id, its receive folders.
#include "msgstore/core/PropObject.h"
#include "msgstore/store/StoreContext.h"

namespace msgstore {

// The PropObject base works through the four protected overrides: two for stored properties and
// two for values computed from the context.
class MsgStoreImpl final : public PropObject<mapi::IMsgStore> {
public:
    explicit MsgStoreImpl(StoreCtx ctx) : ctx_(std::move(ctx)) {}

    HRESULT OpenEntry(mapi::ULONG cbEntryId, const mapi::ENTRYID* entryId, const mapi::IID* iface, mapi::ULONG flags,
                      mapi::ULONG* objType, mapi::IUnknown** out) override;
    HRESULT GetReceiveFolder(const char16_t* messageClass, mapi::ULONG flags, mapi::ULONG* cbEntryId,
                             mapi::ENTRYID** entryId, char16_t** explicitClass) override;
    HRESULT GetReceiveFolderTable(mapi::ULONG flags, mapi::IMAPITable** table) override;

protected:
    bool supports(const mapi::IID& iid) const override {
        return oneOf(iid, {mapi::IID_IMAPIProp, mapi::IID_IMsgStore});
    }
    HRESULT readProps(PropBag& out) override;
    HRESULT writeProps(const std::vector<PropValue>& set, const std::vector<mapi::ULONG>& removeIds) override;
    std::vector<mapi::ULONG> computedTags() override;
    std::optional<PropValue> computedProp(mapi::ULONG id) override;

private:
    // Holds the shared database and the store row; the row's id, uid and obj are each used for a
    // different kind of lookup.
    StoreCtx ctx_;
};

} // namespace msgstore
