#pragma once
// Named properties: a property set GUID with a number or a name, and the map that gives each
// name a property id of 0x8000 and up. A message file and a message store each keep one map;
// the same name may have different ids in two of them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "msgstore/api/MapiDefs.h"

namespace msgstore {

constexpr mapi::ULONG kFirstNamedId = 0x8000;
constexpr mapi::ULONG kLastNamedId = 0xFFFE;

struct PropName {
    std::array<std::uint8_t, 16> guid{};  // in the byte order of the files
    bool isString = false;
    std::uint32_t lid = 0;
    std::u16string name;

    bool operator==(const PropName& o) const {
        return guid == o.guid && isString == o.isString && (isString ? name == o.name : lid == o.lid);
    }
};

std::array<std::uint8_t, 16> guidBytes(const mapi::GUID& g);
mapi::GUID guidFromBytes(const std::array<std::uint8_t, 16>& b);

// A caller's MAPINAMEID as a name (nothing for a malformed one).
std::optional<PropName> fromNameId(const mapi::MAPINAMEID* id);
// Allocates an array of MAPINAMEID pointers (one parent block; null for missing names).
mapi::SCODE makeNameIds(const std::vector<std::optional<PropName>>& names, mapi::MAPINAMEID*** out);

class NameMap {
public:
    virtual ~NameMap() = default;
    // The id of `name`; with `create` a name without one gets the next free id. Nothing when it
    // has none or every id is taken.
    virtual std::optional<mapi::ULONG> idOf(const PropName& name, bool create) = 0;
    virtual std::optional<PropName> nameOf(mapi::ULONG id) = 0;
    // Every id the map holds, in order.
    virtual std::vector<mapi::ULONG> ids() = 0;
};

// A map held in memory, as a message file keeps it: ids are 0x8000 + the entry's index.
class MemoryNameMap final : public NameMap {
public:
    std::optional<mapi::ULONG> idOf(const PropName& name, bool create) override;
    std::optional<PropName> nameOf(mapi::ULONG id) override;
    std::vector<mapi::ULONG> ids() override;

    // Sets the name of one id, as read from a file (false when the id is out of range or the
    // name is already taken).
    bool assign(mapi::ULONG id, const PropName& name);
    std::size_t size() const { return names_.size(); }

private:
    std::vector<std::optional<PropName>> names_;
};

} // namespace msgstore
