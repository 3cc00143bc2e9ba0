#pragma once
// One property value as the service keeps it: the tag and the value in a canonical
// little-endian form (the same bytes go into the database):
//   fixed types        the value (2, 4, 8 or 16 bytes)
//   PT_STRING8         the bytes, PT_UNICODE the UTF-16LE code units, PT_BINARY the bytes
//   fixed MV types     the values one after another
//   MV strings/binary  a 32-bit count, then per value a 32-bit length and the bytes
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "msgstore/api/MapiTags.h"

namespace msgstore {

using Bytes = std::vector<std::uint8_t>;

struct PropValue {
    mapi::ULONG tag = 0;
    Bytes data;

    mapi::ULONG id() const { return mapi::PROP_ID(tag); }
    mapi::ULONG type() const { return mapi::PROP_TYPE(tag); }

    static PropValue ofLong(mapi::ULONG tag, std::int32_t v);
    static PropValue ofBool(mapi::ULONG tag, bool v);
    static PropValue ofI8(mapi::ULONG tag, std::int64_t v);
    static PropValue ofTime(mapi::ULONG tag, std::uint64_t ticks);
    // A PT_UNICODE value, or for a PT_STRING8 tag the text in `codePage`.
    static PropValue ofString(mapi::ULONG tag, std::u16string_view v, mapi::ULONG codePage = 1252);
    static PropValue ofBinary(mapi::ULONG tag, const Bytes& v);

    std::int32_t asLong() const;
    bool asBool() const;
    std::int64_t asI8() const;      // also PT_SYSTIME ticks
    // PT_UNICODE, or PT_STRING8 read in `codePage`.
    std::u16string asString(mapi::ULONG codePage = 1252) const;
    double asDouble() const;
};

// Properties of one object, by property identifier.
using PropBag = std::map<mapi::ULONG, PropValue>;

// Byte size of one value of a fixed-size type; 0 for variable-size types.
std::size_t fixedSize(mapi::ULONG type);
// True for the types the service stores (fixed, strings, binary and their multi-valued forms).
bool isStorableType(mapi::ULONG type);
// True when `data` is a well-formed canonical value of `type`.
bool isValidData(mapi::ULONG type, const Bytes& data);

// The value under `tag`'s identifier converted to `tag`'s type (PT_UNICODE <-> PT_STRING8 and
// their MV forms convert, 8-bit text in `codePage`; PT_UNSPECIFIED takes the stored type).
// Nothing when missing or when the types cannot convert.
std::optional<PropValue> convertTo(const PropValue& v, mapi::ULONG wantedTag, mapi::ULONG codePage = 1252);

// Total order used by table sorts: by type group, then by value (strings without regard to
// case). Missing values sort first.
int compareValues(const PropValue* a, const PropValue* b);

// Helpers for the variable multi-valued form.
std::vector<Bytes> splitMulti(const Bytes& data);
Bytes joinMulti(const std::vector<Bytes>& items);

// UTF-16LE bytes <-> text.
Bytes utf16Bytes(std::u16string_view text);
std::u16string fromUtf16Bytes(const std::uint8_t* p, std::size_t n);

// Little-endian helpers.
void putU16(Bytes& b, std::uint16_t v);
void putU32(Bytes& b, std::uint32_t v);
void putU64(Bytes& b, std::uint64_t v);
std::uint16_t getU16(const std::uint8_t* p);
std::uint32_t getU32(const std::uint8_t* p);
std::uint64_t getU64(const std::uint8_t* p);

} // namespace msgstore
