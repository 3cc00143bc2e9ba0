#pragma once
#include <set>
// A message of a message store. A new message exists only in memory until SaveChanges writes
// it, with its recipients and attachments, in one transaction.
#include "msgstore/core/MessageBase.h"
#include "msgstore/store/StoreContext.h"
#include "msgstore/store/StoreNameMap.h"

namespace msgstore {

class StoreMessage final : public MessageBase {
public:
    StoreMessage(StoreCtx ctx, std::uint64_t num, std::uint64_t parent, MsgContent content)
        : MessageBase(std::move(content), std::make_shared<StoreNameMap>(ctx.db, ctx.store.id)), ctx_(std::move(ctx)),
          num_(num), parent_(parent) {}

    // Reads a saved message (throws StoreError).
    static MsgContent load(ProfileDb& db, std::uint64_t num);

protected:
    HRESULT readProps(PropBag& out) override;
    HRESULT writeProps(const std::vector<PropValue>& set, const std::vector<mapi::ULONG>& removeIds) override;
    HRESULT saveChanges(mapi::ULONG flags) override;
    std::vector<mapi::ULONG> computedTags() override;
    std::optional<PropValue> computedProp(mapi::ULONG id) override;

private:
    StoreCtx ctx_;
    std::uint64_t num_;
    std::uint64_t parent_;
    std::set<mapi::ULONG> displaySet_;  // display lines set since the last save
};

} // namespace msgstore
