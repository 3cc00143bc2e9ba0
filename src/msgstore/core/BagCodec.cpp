/*
 * Flattens a property bag into bytes and reads it back, checking each length against the bytes
 * left before using it. One value with 4 data bytes takes 4 + 8 + 4 = 16 bytes.
 */
#include "msgstore/core/BagCodec.h"

namespace msgstore {

Bytes encodeBag(const PropBag& bag) {
    Bytes b;
    putU32(b, static_cast<std::uint32_t>(bag.size()));
    for (const auto& [id, v] : bag) {
        putU32(b, v.tag);
        putU32(b, static_cast<std::uint32_t>(v.data.size()));
        b.insert(b.end(), v.data.begin(), v.data.end());
    }
    return b;
}

// On false the bag can already hold the entries read before the bad one.
bool decodeBag(const Bytes& data, PropBag& bag) {
    bag.clear();
    if (data.size() < 4) return false;
    std::uint32_t n = getU32(data.data());
    std::size_t pos = 4;
    for (std::uint32_t i = 0; i < n; ++i) {
        // pos stays within the data, so this subtraction cannot wrap.
        if (data.size() - pos < 8) return false;
        std::uint32_t tag = getU32(data.data() + pos);
        std::uint32_t len = getU32(data.data() + pos + 4);
        pos += 8;
        if (len > data.size() - pos) return false;
        PropValue v{tag, Bytes(data.begin() + static_cast<std::ptrdiff_t>(pos),
                               data.begin() + static_cast<std::ptrdiff_t>(pos + len))};
        pos += len;
        // An embedded message (PT_OBJECT) is checked when it is opened.
        if (v.type() != mapi::PT_OBJECT && !isValidData(v.type(), v.data)) return false;
        // If an id comes twice, the later value wins.
        bag[v.id()] = std::move(v);
    }
    return pos == data.size();
}

} // namespace msgstore
