#pragma once
// The named-property map of one message store, kept in the profile database: every message of
// the store, and every message embedded in one, uses the same ids for the same names.
#include <memory>

#include "msgstore/core/NameMap.h"
#include "msgstore/store/ProfileDb.h"

namespace msgstore {

class StoreNameMap final : public NameMap {
public:
    StoreNameMap(std::shared_ptr<ProfileDb> db, std::int64_t store) : db_(std::move(db)), store_(store) {}

    std::optional<mapi::ULONG> idOf(const PropName& name, bool create) override;
    std::optional<PropName> nameOf(mapi::ULONG id) override;
    std::vector<mapi::ULONG> ids() override;

private:
    std::shared_ptr<ProfileDb> db_;
    std::int64_t store_;
};

} // namespace msgstore
