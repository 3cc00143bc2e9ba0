#pragma once
// A list of item records read as its bytes arrive: each complete record becomes an item
// (CItemListBuilder) as soon as it is there, so that the bytes of the whole list are never held
// beside its items. What is fed and not used is the start of a record still to come.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/records/SyncItem.h"
#include "platform/error/HResult.h"
#include "wire/ItemListBuilder.h"

class ItemListReader {
public:
    ItemListReader(SyncItemList& items, char16_t separator, std::uint64_t budget = UINT64_MAX)
        : builder_(items, separator, budget) {}

    // Makes items of the complete records at the front of the bytes; `used` receives how many
    // bytes they took. The builder's failure for a record stops the reading.
    HRESULT feed(const std::uint8_t* bytes, std::size_t size, std::size_t& used);

    // About how many bytes of memory the items made so far hold.
    std::uint64_t held() const { return builder_.held(); }

    // The bytes of the record at the front, once its counts are there to say it (0 before).
    static std::uint64_t recordBytes(const std::uint8_t* bytes, std::size_t size);

private:
    CItemListBuilder builder_;
    std::u16string texts_[6];   // reused from record to record
};
