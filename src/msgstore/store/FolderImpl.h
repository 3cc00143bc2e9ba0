/*
 * Declares the folder object that callers use to list, create and delete messages and subfolders.
 * It holds a store context and an object number but no cached row or properties, so two objects
 * for the same folder see the same stored state. The property overrides supply stored and computed
 * values to the PropObject base.
 */
#pragma once
// A folder of a message store.
#include "msgstore/core/PropObject.h"
#include "msgstore/store/StoreContext.h"

namespace msgstore {

class FolderImpl final : public PropObject<mapi::IMAPIFolder> {
public:
    // Does not check that the number names a folder; methods that depend on it find out through
    // self().
    FolderImpl(StoreCtx ctx, std::uint64_t num) : ctx_(std::move(ctx)), num_(num) {}

    HRESULT GetContentsTable(mapi::ULONG flags, mapi::IMAPITable** table) override;
    HRESULT GetHierarchyTable(mapi::ULONG flags, mapi::IMAPITable** table) override;
    HRESULT OpenEntry(mapi::ULONG cbEntryId, const mapi::ENTRYID* entryId, const mapi::IID* iface, mapi::ULONG flags,
                      mapi::ULONG* objType, mapi::IUnknown** out) override;
    HRESULT CreateMessage(const mapi::IID* iface, mapi::ULONG flags, mapi::IMessage** message) override;
    HRESULT DeleteMessages(const mapi::ENTRYLIST* messages, mapi::ULONG_PTR uiParam, void* progress,
                           mapi::ULONG flags) override;
    HRESULT CreateFolder(mapi::ULONG folderType, const char16_t* name, const char16_t* comment, const mapi::IID* iface,
                         mapi::ULONG flags, mapi::IMAPIFolder** folder) override;
    HRESULT DeleteFolder(mapi::ULONG cbEntryId, const mapi::ENTRYID* entryId, mapi::ULONG_PTR uiParam, void* progress,
                         mapi::ULONG flags) override;
    HRESULT GetMessageStatus(mapi::ULONG cbEntryId, const mapi::ENTRYID* entryId, mapi::ULONG flags,
                             mapi::ULONG* status) override;

protected:
    // The interfaces accepted here match the list CreateFolder checks, so a folder it returns
    // supports what was asked for.
    bool supports(const mapi::IID& iid) const override {
        return oneOf(iid, {mapi::IID_IMAPIProp, mapi::IID_IMAPIContainer, mapi::IID_IMAPIFolder});
    }
    HRESULT readProps(PropBag& out) override;
    HRESULT writeProps(const std::vector<PropValue>& set, const std::vector<mapi::ULONG>& removeIds) override;
    std::vector<mapi::ULONG> computedTags() override;
    std::optional<PropValue> computedProp(mapi::ULONG id) override;

private:
    // The object number named by an entry id of this store, or 0.
    std::uint64_t numberOf(mapi::ULONG cb, const mapi::ENTRYID* entryId) const;
    ObjectRow self();  // throws MAPI_E_OBJECT_DELETED when the folder is gone

    // Copied into the tables, messages and folders made from this one, so they work on the same
    // database and store.
    StoreCtx ctx_;
    // Number of this folder's row in the objects table, and the parent value that its direct
    // children carry.
    std::uint64_t num_;
};

} // namespace msgstore
