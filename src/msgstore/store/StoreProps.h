#pragma once
// The properties a store supplies itself for its folders, messages and its own object.
#include <optional>
#include <vector>

#include "msgstore/core/MessageBase.h"
#include "msgstore/store/StoreContext.h"

namespace msgstore {

std::vector<mapi::ULONG> folderComputedTags();
std::optional<PropValue> folderComputed(const StoreCtx& ctx, const ObjectRow& folder, mapi::ULONG id);

std::vector<mapi::ULONG> messageComputedTags();
// `num` 0: a message not saved yet (no entry id). `content`: the open message's own content;
// null reads recipients, attachments and size from the database.
std::optional<PropValue> messageComputed(const StoreCtx& ctx, std::uint64_t num, std::uint64_t parent,
                                         const MsgContent* content, mapi::ULONG id);

std::vector<mapi::ULONG> storeComputedTags();
std::optional<PropValue> storeComputed(const StoreCtx& ctx, mapi::ULONG id);

// The code page of a saved message's 8-bit text.
mapi::ULONG storedCodePage(ProfileDb& db, std::uint64_t num);

// Joined display names of the recipients of one type ("; " between them); 8-bit names are read
// in `codePage`.
std::u16string displayList(const std::vector<PropBag>& recipients, mapi::ULONG recipientType, mapi::ULONG codePage);

} // namespace msgstore
