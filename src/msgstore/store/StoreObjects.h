#pragma once
// Opening the folders and messages of a store by object number, and the tables over them.
#include <memory>

#include "msgstore/core/TableImpl.h"
#include "msgstore/store/StoreContext.h"

namespace msgstore {

// Opens a folder or message of the store in `ctx`: MAPI_E_NOT_FOUND when there is no such
// object in this store, MAPI_E_INTERFACE_NOT_SUPPORTED for an interface it lacks.
HRESULT openStoreObject(const StoreCtx& ctx, std::uint64_t num, const mapi::IID* iface, mapi::ULONG* objType,
                        mapi::IUnknown** out);

// The same by entry id; no entry id opens the store's root folder. MAPI_E_INVALID_ENTRYID for
// an id that is not one of this store's objects.
HRESULT openStoreEntry(const StoreCtx& ctx, mapi::ULONG cbEntryId, const mapi::ENTRYID* entryId,
                       const mapi::IID* iface, mapi::ULONG* objType, mapi::IUnknown** out);

// Rows over folders or messages of a store; values are read when a column asks for them.
class ObjectRowSource : public RowSource {
public:
    ObjectRowSource(StoreCtx ctx, std::vector<std::uint64_t> nums) : ctx_(std::move(ctx)), nums_(std::move(nums)) {}
    std::vector<std::uint64_t> keys() override { return nums_; }
    std::optional<PropValue> value(std::uint64_t key, mapi::ULONG id) override;
    mapi::ULONG codePage(std::uint64_t key) override;

private:
    StoreCtx ctx_;
    std::vector<std::uint64_t> nums_;
};

} // namespace msgstore
