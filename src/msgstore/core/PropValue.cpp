/*
 * Builds, reads, checks, converts and orders property values held as little-endian bytes. The
 * `of...` functions encode with the `put` helpers and the `as...` functions decode with the `get`
 * helpers, so the layout does not depend on the machine, except that floating-point values are
 * copied bit for bit. Multi-valued strings and binaries go through `joinMulti` and `splitMulti`,
 * which `convertTo` uses to recode each item. `isValidData` is the strict check of that layout,
 * while the readers tolerate short data and fall back to defaults.
 */
#include "msgstore/core/PropValue.h"

#include <cstring>

#include "msgstore/core/CodePage.h"
#include "platform/text/Utf.h"

namespace msgstore {

using namespace mapi;

// Low byte first: 0x1234 is stored as 34 12.
void putU16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void putU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putU64(Bytes& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The `get` helpers do no bounds check; the caller must make sure that 2, 4 or 8 bytes are there.
std::uint16_t getU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t getU32(const std::uint8_t* p) {
    // Widening before the shift matters: a plain `p[3] << 24` would be done in signed int and
    // could reach the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t getU64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(getU32(p)) | (static_cast<std::uint64_t>(getU32(p + 4)) << 32);
}

Bytes utf16Bytes(std::u16string_view text) {
    Bytes b;
    b.reserve(text.size() * 2);
    for (char16_t c : text) putU16(b, c);
    return b;
}

std::u16string fromUtf16Bytes(const std::uint8_t* p, std::size_t n) {
    std::u16string s;
    s.reserve(n / 2);
    // The `i + 1 < n` test drops an odd last byte instead of reading past the end.
    for (std::size_t i = 0; i + 1 < n; i += 2) s.push_back(static_cast<char16_t>(getU16(p + i)));
    return s;
}

// Writes four bytes whatever the tag says, so the tag must have a 4-byte type; under PT_SHORT the
// value would fail `isValidData`.
PropValue PropValue::ofLong(ULONG tag, std::int32_t v) {
    PropValue p{tag, {}};
    putU32(p.data, static_cast<std::uint32_t>(v));
    return p;
}
PropValue PropValue::ofBool(ULONG tag, bool v) {
    PropValue p{tag, {}};
    putU16(p.data, v ? 1 : 0);
    return p;
}
PropValue PropValue::ofI8(ULONG tag, std::int64_t v) {
    PropValue p{tag, {}};
    putU64(p.data, static_cast<std::uint64_t>(v));
    return p;
}
PropValue PropValue::ofTime(ULONG tag, std::uint64_t ticks) {
    PropValue p{tag, {}};
    putU64(p.data, ticks);
    return p;
}
PropValue PropValue::ofString(ULONG tag, std::u16string_view v, ULONG codePage) {
    PropValue p{tag, {}};
    if (PROP_TYPE(tag) == PT_STRING8) {
        std::string a = encodeCodePage(v, codePage);
        p.data.assign(a.begin(), a.end());
    } else {
        p.data = utf16Bytes(v);
    }
    return p;
}
PropValue PropValue::ofBinary(ULONG tag, const Bytes& v) { return PropValue{tag, v}; }

// Goes by the data's size and not by its type. Two bytes are sign-extended, so FF FF gives -1;
// eight bytes give their low 32 bits; fewer than two give 0.
std::int32_t PropValue::asLong() const {
    if (data.size() >= 4) return static_cast<std::int32_t>(getU32(data.data()));
    if (data.size() >= 2) return static_cast<std::int16_t>(getU16(data.data()));
    return 0;
}
bool PropValue::asBool() const { return data.size() >= 2 && getU16(data.data()) != 0; }
std::int64_t PropValue::asI8() const {
    // Shorter integers widen through `asLong` and keep their sign.
    return data.size() >= 8 ? static_cast<std::int64_t>(getU64(data.data())) : asLong();
}
double PropValue::asDouble() const {
    if (type() == PT_DOUBLE || type() == PT_APPTIME) {
        double d = 0;
        // A wrong size leaves the result at 0 instead of copying too few or too many bytes.
        if (data.size() == 8) std::memcpy(&d, data.data(), 8);
        return d;
    }
    if (type() == PT_FLOAT) {
        float f = 0;
        if (data.size() == 4) std::memcpy(&f, data.data(), 4);
        return f;
    }
    return static_cast<double>(asI8());
}
std::u16string PropValue::asString(ULONG codePage) const {
    if (type() == PT_STRING8)
        return decodeCodePage(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), codePage);
    if (type() == PT_UNICODE) return fromUtf16Bytes(data.data(), data.size());
    return {};
}

// The multi-value flag is masked off, so a multi-valued type gives the size of one element.
std::size_t fixedSize(ULONG type) {
    switch (type & ~MV_FLAG) {
    case PT_SHORT:
    case PT_BOOLEAN:
        return 2;
    case PT_LONG:
    case PT_FLOAT:
    case PT_ERROR:
        return 4;
    case PT_DOUBLE:
    case PT_CURRENCY:
    case PT_APPTIME:
    case PT_I8:
    case PT_SYSTIME:
        return 8;
    case PT_CLSID:
        return 16;
    default:
        return 0;
    }
}

bool isStorableType(ULONG type) {
    ULONG base = type & ~MV_FLAG;
    bool mv = (type & MV_FLAG) != 0;
    switch (base) {
    case PT_SHORT:
    case PT_LONG:
    case PT_FLOAT:
    case PT_DOUBLE:
    case PT_CURRENCY:
    case PT_APPTIME:
    case PT_I8:
    case PT_SYSTIME:
    case PT_CLSID:
    case PT_STRING8:
    case PT_UNICODE:
    case PT_BINARY:
        return true;
    // Booleans are stored only as single values.
    case PT_BOOLEAN:
        return !mv;
    default:
        return false;
    }
}

// Lenient: stops at the first item that does not fit and returns the whole items before it. The
// count is never used to reserve memory, so a huge count in short data costs nothing.
std::vector<Bytes> splitMulti(const Bytes& data) {
    std::vector<Bytes> out;
    if (data.size() < 4) return out;
    std::uint32_t n = getU32(data.data());
    std::size_t pos = 4;
    for (std::uint32_t i = 0; i < n && pos + 4 <= data.size(); ++i) {
        std::uint32_t len = getU32(data.data() + pos);
        pos += 4;
        // Comparing with the bytes left, instead of adding `len` to `pos`, cannot overflow.
        if (len > data.size() - pos) break;
        out.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(pos),
                         data.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    }
    return out;
}

// The single item "A" becomes 01 00 00 00, 01 00 00 00, 41: count, length, byte.
Bytes joinMulti(const std::vector<Bytes>& items) {
    Bytes b;
    putU32(b, static_cast<std::uint32_t>(items.size()));
    for (const Bytes& it : items) {
        putU32(b, static_cast<std::uint32_t>(it.size()));
        b.insert(b.end(), it.begin(), it.end());
    }
    return b;
}

bool isValidData(ULONG type, const Bytes& data) {
    if (!isStorableType(type)) return false;
    ULONG base = type & ~MV_FLAG;
    std::size_t fs = fixedSize(base);
    if (!(type & MV_FLAG)) {
        if (fs) return data.size() == fs;
        return base != PT_UNICODE || data.size() % 2 == 0;
    }
    // Fixed-size elements carry no count, so a whole multiple is enough and empty data is a valid
    // empty list.
    if (fs) return data.size() % fs == 0;
    if (data.size() < 4) return false;
    std::uint32_t n = getU32(data.data());
    std::size_t pos = 4;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (data.size() - pos < 4) return false;
        std::uint32_t len = getU32(data.data() + pos);
        pos += 4;
        if (len > data.size() - pos) return false;
        if (base == PT_UNICODE && len % 2) return false;
        pos += len;
    }
    // Bytes left over after the last item make the value malformed.
    return pos == data.size();
}

std::optional<PropValue> convertTo(const PropValue& v, ULONG wantedTag, ULONG codePage) {
    ULONG want = PROP_TYPE(wantedTag);
    ULONG have = v.type();
    // Keeps the bytes as they are and takes only the identifier from `wantedTag`; the result
    // carries the stored type.
    if (want == PT_UNSPECIFIED || want == have) return PropValue{CHANGE_PROP_TYPE(wantedTag, have), v.data};
    auto convertOne = [codePage](const Bytes& b, ULONG from, ULONG to) {
        if (from == PT_STRING8 && to == PT_UNICODE)
            return utf16Bytes(decodeCodePage(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), codePage));
        // Reached only for PT_UNICODE to PT_STRING8: equal types returned earlier, and both sides
        // agree on the multi-value flag.
        std::string a = encodeCodePage(fromUtf16Bytes(b.data(), b.size()), codePage);
        return Bytes(a.begin(), a.end());
    };
    ULONG hb = have & ~MV_FLAG, wb = want & ~MV_FLAG;
    bool strings = (hb == PT_STRING8 || hb == PT_UNICODE) && (wb == PT_STRING8 || wb == PT_UNICODE);
    if (!strings || (have & MV_FLAG) != (want & MV_FLAG)) return std::nullopt;
    if (!(have & MV_FLAG)) return PropValue{wantedTag, convertOne(v.data, hb, wb)};
    std::vector<Bytes> items = splitMulti(v.data);
    for (Bytes& it : items) it = convertOne(it, hb, wb);
    return PropValue{wantedTag, joinMulti(items)};
}

int compareValues(const PropValue* a, const PropValue* b) {
    // Two missing values are equal (0 - 0), and a missing one comes before a present one (0 - 1 =
    // -1).
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    ULONG ta = a->type(), tb = b->type();
    auto isText = [](ULONG t) { return t == PT_UNICODE || t == PT_STRING8; };
    // The two text types compare with each other as text, before the type check below could
    // separate them; 8-bit text is read in the default code page.
    if (isText(ta) && isText(tb)) return platform::compareNoCase(a->asString(), b->asString());
    if (ta != tb) return ta < tb ? -1 : 1;
    switch (ta) {
    case PT_SHORT:
    case PT_LONG:
    case PT_BOOLEAN:
    case PT_I8:
    case PT_CURRENCY:
    case PT_ERROR: {
        std::int64_t x = ta == PT_BOOLEAN ? a->asBool() : a->asI8(), y = tb == PT_BOOLEAN ? b->asBool() : b->asI8();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case PT_SYSTIME: {
        // Ticks compare unsigned, so a value with the top bit set sorts last and not as negative.
        auto x = static_cast<std::uint64_t>(a->asI8()), y = static_cast<std::uint64_t>(b->asI8());
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case PT_FLOAT:
    case PT_DOUBLE:
    case PT_APPTIME: {
        double x = a->asDouble(), y = b->asDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default:
        // Binary, CLSID and multi-valued data compare byte by byte in stored form, so multi-valued
        // numbers do not sort by numeric value.
        if (a->data == b->data) return 0;
        return a->data < b->data ? -1 : 1;
    }
}

} // namespace msgstore
