/*
 * Converts property values between PropValue, a tag with its data as flat bytes, and the
 * SPropValue structures MAPI callers use. On the way out makePropArray allocates a parent block
 * and toSPropValue attaches strings, binaries and arrays to it as children; on the way in
 * fromSPropValue copies the caller's data into bytes. Both directions must agree on the layout:
 * strings without terminators, fixed-size multi-values back to back, and variable-size ones packed
 * by joinMulti and unpacked by splitMulti.
 */
#include "msgstore/core/PropCodec.h"

#include <cstring>

#include "msgstore/api/MapiCodes.h"
#include "msgstore/core/MapiAlloc.h"

namespace msgstore {

using namespace mapi;

namespace {

template <class T>
T* copyArray(const Bytes& data, std::size_t n, void* parent) {
    return static_cast<T*>(allocCopy(data.data(), n * sizeof(T), parent));
}

} // namespace

// Keeps the id and replaces the type, so the caller can still tell which property failed:
// 0x3001001F becomes 0x3001000A.
void setErrorValue(ULONG tag, SCODE code, SPropValue& out) {
    std::memset(&out, 0, sizeof(out));
    out.ulPropTag = CHANGE_PROP_TYPE(tag, PT_ERROR);
    out.Value.err = code;
}

// The fixed-size cases read their full width from the data, so the value must hold at least that
// many bytes. On failure, children already allocated stay attached to `parent`, and the caller has
// to free that block.
SCODE toSPropValue(const PropValue& v, SPropValue& out, void* parent) {
    std::memset(&out, 0, sizeof(out));
    out.ulPropTag = v.tag;
    const Bytes& d = v.data;
    ULONG type = v.type();
    std::size_t fs = fixedSize(type);
    if (!(type & MV_FLAG)) {
        switch (type) {
        case PT_SHORT: out.Value.i = static_cast<std::int16_t>(getU16(d.data())); return S_OK;
        case PT_BOOLEAN: out.Value.b = getU16(d.data()) ? 1 : 0; return S_OK;
        case PT_LONG:
        case PT_ERROR: out.Value.l = static_cast<LONG>(getU32(d.data())); return S_OK;
        case PT_FLOAT: std::memcpy(&out.Value.flt, d.data(), 4); return S_OK;
        case PT_DOUBLE:
        case PT_APPTIME: std::memcpy(&out.Value.dbl, d.data(), 8); return S_OK;
        case PT_CURRENCY:
        case PT_I8: out.Value.li = static_cast<std::int64_t>(getU64(d.data())); return S_OK;
        case PT_SYSTIME:
            out.Value.ft.dwLowDateTime = getU32(d.data());
            out.Value.ft.dwHighDateTime = getU32(d.data() + 4);
            return S_OK;
        case PT_CLSID:
            out.Value.lpguid = static_cast<GUID*>(allocCopy(d.data(), 16, parent));
            return out.Value.lpguid ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
        case PT_STRING8: {
            // Stored strings have no terminator, so a copy gets one before it goes out.
            Bytes z = d;
            z.push_back(0);
            out.Value.lpszA = static_cast<char*>(allocCopy(z.data(), z.size(), parent));
            return out.Value.lpszA ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
        }
        case PT_UNICODE: {
            // A UTF-16 terminator is two bytes: a two-character string grows from 4 bytes to 6.
            Bytes z = d;
            z.push_back(0);
            z.push_back(0);
            out.Value.lpszW = static_cast<char16_t*>(allocCopy(z.data(), z.size(), parent));
            return out.Value.lpszW ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
        }
        case PT_BINARY:
            out.Value.bin.cb = static_cast<ULONG>(d.size());
            out.Value.bin.lpb = static_cast<BYTE*>(allocCopy(d.data(), d.size(), parent));
            return out.Value.bin.lpb ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
        default:
            return MAPI_E_NO_SUPPORT;
        }
    }
    if (fs) {
        // Every fixed MV array has the same shape: a count and a pointer.
        std::size_t n = d.size() / fs;
        void* arr = allocCopy(d.data(), d.size(), parent);
        if (!arr) return MAPI_E_NOT_ENOUGH_MEMORY;
        // The stored bytes already form the array, so a single copy is enough: 24 bytes of an
        // eight-byte type give 3 values. MVl stands in for the member of the actual type.
        out.Value.MVl.cValues = static_cast<ULONG>(n);
        out.Value.MVl.lpl = static_cast<LONG*>(arr);
        return S_OK;
    }
    std::vector<Bytes> items = splitMulti(d);
    ULONG base = type & ~MV_FLAG;
    std::size_t n = items.size();
    if (base == PT_BINARY) {
        void* block = nullptr;
        // An empty list still gets room for one element, so the array pointer is valid while the
        // count is 0.
        if (FAILED(allocateMore(static_cast<ULONG>(sizeof(SBinary) * (n ? n : 1)), parent, &block)))
            return MAPI_E_NOT_ENOUGH_MEMORY;
        auto* arr = static_cast<SBinary*>(block);
        for (std::size_t i = 0; i < n; ++i) {
            arr[i].cb = static_cast<ULONG>(items[i].size());
            // Each item is a child of `parent` and not of the array, so freeing the parent after a
            // failure halfway also releases the items already copied.
            arr[i].lpb = static_cast<BYTE*>(allocCopy(items[i].data(), items[i].size(), parent));
            if (!arr[i].lpb) return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        out.Value.MVbin.cValues = static_cast<ULONG>(n);
        out.Value.MVbin.lpbin = arr;
        return S_OK;
    }
    void* block = nullptr;
    if (FAILED(allocateMore(static_cast<ULONG>(sizeof(void*) * (n ? n : 1)), parent, &block)))
        return MAPI_E_NOT_ENOUGH_MEMORY;
    // Narrow and wide strings share this path, since both are arrays of pointers; only the
    // terminator's width differs.
    auto** ptrs = static_cast<void**>(block);
    for (std::size_t i = 0; i < n; ++i) {
        Bytes z = items[i];
        z.push_back(0);
        if (base == PT_UNICODE) z.push_back(0);
        ptrs[i] = allocCopy(z.data(), z.size(), parent);
        if (!ptrs[i]) return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    out.Value.MVszW.cValues = static_cast<ULONG>(n);
    out.Value.MVszW.lppszW = reinterpret_cast<char16_t**>(ptrs);
    return S_OK;
}

// Returns false for a type that cannot be stored or a null pointer where data is needed. By then
// the tag is already set, so `out` is usable only after true. The data is copied, and the caller
// may free its array afterwards.
bool fromSPropValue(const SPropValue& in, PropValue& out) {
    out.tag = in.ulPropTag;
    out.data.clear();
    ULONG type = PROP_TYPE(in.ulPropTag);
    if (!isStorableType(type)) return false;
    Bytes& d = out.data;
    auto raw = [&d](const void* p, std::size_t n) {
        // A length of zero may come with a null pointer, as in an empty binary, so nothing is
        // touched then.
        if (n) {
            const auto* b = static_cast<const std::uint8_t*>(p);
            d.insert(d.end(), b, b + n);
        }
    };
    std::size_t fs = fixedSize(type);
    if (!(type & MV_FLAG)) {
        switch (type) {
        case PT_SHORT: putU16(d, static_cast<std::uint16_t>(in.Value.i)); return true;
        // Any non-zero value is stored as 1, so equal booleans have equal bytes.
        case PT_BOOLEAN: putU16(d, in.Value.b ? 1 : 0); return true;
        case PT_LONG: putU32(d, static_cast<std::uint32_t>(in.Value.l)); return true;
        case PT_FLOAT: raw(&in.Value.flt, 4); return true;
        case PT_DOUBLE:
        case PT_APPTIME: raw(&in.Value.dbl, 8); return true;
        case PT_CURRENCY:
        case PT_I8: putU64(d, static_cast<std::uint64_t>(in.Value.li)); return true;
        case PT_SYSTIME:
            putU32(d, in.Value.ft.dwLowDateTime);
            putU32(d, in.Value.ft.dwHighDateTime);
            return true;
        case PT_CLSID:
            if (!in.Value.lpguid) return false;
            raw(in.Value.lpguid, 16);
            return true;
        case PT_STRING8:
            if (!in.Value.lpszA) return false;
            raw(in.Value.lpszA, std::strlen(in.Value.lpszA));
            return true;
        case PT_UNICODE: {
            if (!in.Value.lpszW) return false;
            std::size_t n = 0;
            while (in.Value.lpszW[n]) ++n;
            d = utf16Bytes(std::u16string_view(in.Value.lpszW, n));
            return true;
        }
        case PT_BINARY:
            if (in.Value.bin.cb && !in.Value.bin.lpb) return false;
            raw(in.Value.bin.lpb, in.Value.bin.cb);
            return true;
        default:
            return false;
        }
    }
    // The count is read through MVl whatever the element type is, relying on the multi-value
    // structures sharing the shape of a count followed by a pointer.
    ULONG n = in.Value.MVl.cValues;
    if (fs) {
        if (n && !in.Value.MVl.lpl) return false;
        raw(in.Value.MVl.lpl, n * fs);
        return true;
    }
    ULONG base = type & ~MV_FLAG;
    std::vector<Bytes> items;
    for (ULONG i = 0; i < n; ++i) {
        Bytes one;
        if (base == PT_BINARY) {
            const SBinary& b = in.Value.MVbin.lpbin[i];
            // One bad element rejects the whole value, so no shortened list gets stored. An empty
            // binary is allowed and becomes an empty item.
            if (b.cb && !b.lpb) return false;
            if (b.cb) one.assign(b.lpb, b.lpb + b.cb);
        } else if (base == PT_UNICODE) {
            const char16_t* s = in.Value.MVszW.lppszW[i];
            if (!s) return false;
            std::size_t len = 0;
            while (s[len]) ++len;
            one = utf16Bytes(std::u16string_view(s, len));
        } else {
            const char* s = in.Value.MVszA.lppszA[i];
            if (!s) return false;
            one.assign(s, s + std::strlen(s));
        }
        items.push_back(std::move(one));
    }
    d = joinMulti(items);
    return true;
}

// The result has one entry per element of `values`, in the same order, so callers can match
// entries by position. A missing value becomes an error entry instead of a gap. If a conversion
// fails, the whole block is freed and *out stays null.
SCODE makePropArray(const std::vector<ULONG>& tags, const std::vector<std::optional<PropValue>>& values,
                    SPropValue** out) {
    *out = nullptr;
    void* block = nullptr;
    std::size_t n = values.size();
    SCODE hr = allocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * (n ? n : 1)), &block);
    if (FAILED(hr)) return hr;
    auto* arr = static_cast<SPropValue*>(block);
    for (std::size_t i = 0; i < n; ++i) {
        if (values[i] && values[i]->type() == PT_OBJECT) {
            setErrorValue(values[i]->tag, MAPI_E_NO_SUPPORT, arr[i]);  // opened with OpenProperty
        } else if (values[i]) {
            hr = toSPropValue(*values[i], arr[i], block);
            if (FAILED(hr)) {
                freeBuffer(block);
                return hr;
            }
        } else {
            // `tags` is needed only for missing values, to say which property was not found; where
            // the list is too short, tag 0 is used.
            setErrorValue(i < tags.size() ? tags[i] : 0, MAPI_E_NOT_FOUND, arr[i]);
        }
    }
    *out = arr;
    return S_OK;
}

// A null array gives an empty list, so optional arguments can be passed in directly.
std::vector<ULONG> tagList(const SPropTagArray* tags) {
    std::vector<ULONG> v;
    if (tags) v.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
    return v;
}

// An empty list still yields an allocated array, with cValues 0. *out is written only on success.
SCODE makeTagArray(const std::vector<ULONG>& tags, SPropTagArray** out) {
    void* block = nullptr;
    SCODE hr = allocateBuffer(static_cast<ULONG>(CbSPropTagArray(static_cast<ULONG>(tags.size()))), &block);
    if (FAILED(hr)) return hr;
    auto* arr = static_cast<SPropTagArray*>(block);
    arr->cValues = static_cast<ULONG>(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) arr->aulPropTag[i] = tags[i];
    *out = arr;
    return S_OK;
}

// A null `out` means the caller does not want the details. With no problems *out is null and
// nothing is allocated, so callers can test the pointer instead of a count.
SCODE makeProblems(const std::vector<SPropProblem>& problems, SPropProblemArray** out) {
    if (!out) return S_OK;
    *out = nullptr;
    if (problems.empty()) return S_OK;
    void* block = nullptr;
    SCODE hr = allocateBuffer(static_cast<ULONG>(CbSPropProblemArray(static_cast<ULONG>(problems.size()))), &block);
    if (FAILED(hr)) return hr;
    auto* arr = static_cast<SPropProblemArray*>(block);
    arr->cProblem = static_cast<ULONG>(problems.size());
    for (std::size_t i = 0; i < problems.size(); ++i) arr->aProblem[i] = problems[i];
    *out = arr;
    return S_OK;
}

} // namespace msgstore
