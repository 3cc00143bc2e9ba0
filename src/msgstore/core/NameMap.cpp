/*
 * Converts property names between MAPINAMEID and PropName, and keeps the in-memory map of names to
 * ids. The map is a vector whose index gives the id, so idOf, nameOf, ids and assign all work by
 * adding or subtracting kFirstNamedId. Entries are never removed or renamed, so an id keeps its
 * name.
 */
#include "msgstore/core/NameMap.h"

#include "msgstore/api/MapiCodes.h"
#include "msgstore/core/MapiAlloc.h"
#include "msgstore/core/PropValue.h"

namespace msgstore {

using namespace mapi;

// Must mirror guidFromBytes field by field, because names are compared by these bytes.
std::array<std::uint8_t, 16> guidBytes(const GUID& g) {
    Bytes b;
    putU32(b, g.Data1);
    putU16(b, g.Data2);
    putU16(b, g.Data3);
    std::array<std::uint8_t, 16> out{};
    std::copy(b.begin(), b.end(), out.begin());
    std::copy(g.Data4, g.Data4 + 8, out.begin() + 8);
    return out;
}

GUID guidFromBytes(const std::array<std::uint8_t, 16>& b) {
    GUID g{};
    g.Data1 = getU32(b.data());
    g.Data2 = getU16(b.data() + 4);
    g.Data3 = getU16(b.data() + 6);
    std::copy(b.begin() + 8, b.end(), g.Data4);
    return g;
}

// The text is copied up to its terminator, so the result does not depend on the caller's memory.
std::optional<PropName> fromNameId(const MAPINAMEID* id) {
    if (!id || !id->lpguid) return std::nullopt;
    PropName n;
    n.guid = guidBytes(*id->lpguid);
    if (id->ulKind == MNID_ID) {
        n.lid = static_cast<std::uint32_t>(id->Kind.lID);
        return n;
    }
    if (id->ulKind != MNID_STRING || !id->Kind.lpwstrName) return std::nullopt;
    n.isString = true;
    for (const char16_t* p = id->Kind.lpwstrName; *p; ++p) n.name.push_back(*p);
    return n;
}

// Structures, GUIDs and strings are all children of the pointer array, so one freeBuffer releases
// everything, here on failure and later for the caller.
SCODE makeNameIds(const std::vector<std::optional<PropName>>& names, MAPINAMEID*** out) {
    *out = nullptr;
    void* block = nullptr;
    SCODE hr = allocateBuffer(static_cast<ULONG>(sizeof(MAPINAMEID*) * (names.empty() ? 1 : names.size())), &block);
    if (FAILED(hr)) return hr;
    auto** arr = static_cast<MAPINAMEID**>(block);
    for (std::size_t i = 0; i < names.size(); ++i) {
        arr[i] = nullptr;
        if (!names[i]) continue;
        void* one = nullptr;
        if (FAILED(allocateMore(sizeof(MAPINAMEID), block, &one))) {
            freeBuffer(block);
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        auto* id = static_cast<MAPINAMEID*>(one);
        GUID g = guidFromBytes(names[i]->guid);
        id->lpguid = static_cast<GUID*>(allocCopy(&g, sizeof g, block));
        id->ulKind = names[i]->isString ? MNID_STRING : MNID_ID;
        if (names[i]->isString) {
            std::u16string z = names[i]->name;
            z.push_back(u'\0');
            // The size includes the terminator: a three-character name takes 4 * 2 = 8 bytes.
            id->Kind.lpwstrName = static_cast<char16_t*>(allocCopy(z.data(), z.size() * 2, block));
        } else {
            id->Kind.lID = static_cast<LONG>(names[i]->lid);
        }
        if (!id->lpguid || (names[i]->isString && !id->Kind.lpwstrName)) {
            freeBuffer(block);
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        arr[i] = id;
    }
    *out = arr;
    return S_OK;
}

std::optional<ULONG> MemoryNameMap::idOf(const PropName& name, bool create) {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] && *names_[i] == name) return static_cast<ULONG>(kFirstNamedId + i);
    // The last usable index is 0x7FFE, for id 0xFFFE; with 0x7FFF entries the sum is 0xFFFF and no
    // id is given.
    if (!create || kFirstNamedId + names_.size() > kLastNamedId) return std::nullopt;
    names_.emplace_back(name);
    return static_cast<ULONG>(kFirstNamedId + names_.size() - 1);
}

std::optional<PropName> MemoryNameMap::nameOf(ULONG id) {
    // The first test keeps the subtraction from wrapping.
    if (id < kFirstNamedId || id - kFirstNamedId >= names_.size()) return std::nullopt;
    return names_[id - kFirstNamedId];
}

std::vector<ULONG> MemoryNameMap::ids() {
    std::vector<ULONG> out;
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i]) out.push_back(static_cast<ULONG>(kFirstNamedId + i));
    return out;
}

// Ids may arrive in any order, and resize leaves empty slots for those skipped. Assigning 0x8005
// in an empty map makes six slots, five of them empty; idOf then continues at 0x8006 and does not
// fill the gaps.
bool MemoryNameMap::assign(ULONG id, const PropName& name) {
    if (id < kFirstNamedId || id > kLastNamedId) return false;
    for (const auto& n : names_)
        if (n && *n == name) return false;
    std::size_t index = id - kFirstNamedId;
    if (index >= names_.size()) names_.resize(index + 1);
    if (names_[index]) return false;
    names_[index] = name;
    return true;
}

} // namespace msgstore
