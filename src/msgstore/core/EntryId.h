#pragma once
// Entry ids: 4 flag bytes, then the 16-byte id of the store (or address book) that owns the
// object, then the object's number (64-bit little-endian). Numbers are never reused. A store's
// own entry id carries the store provider's id and then the store's id. Two entry ids name the
// same object when everything after the flag bytes is equal.
#include <array>
#include <cstdint>

#include "msgstore/core/PropValue.h"

namespace msgstore::eid {

using Uid = std::array<std::uint8_t, 16>;

constexpr std::size_t kObjectSize = 28;
constexpr std::size_t kStoreSize = 36;

// The provider id that marks the entry ids of message stores.
extern const Uid kStoreProvider;

Bytes object(const Uid& owner, std::uint64_t number);
bool parseObject(const std::uint8_t* p, std::size_t n, Uid& owner, std::uint64_t& number);
Bytes store(const Uid& storeUid);
bool parseStore(const std::uint8_t* p, std::size_t n, Uid& storeUid);
bool same(const std::uint8_t* a, std::size_t an, const std::uint8_t* b, std::size_t bn);
// A new random id (from the kernel's generator).
Uid newUid();
Bytes toBytes(const Uid& u);
bool toUid(const Bytes& b, Uid& u);

} // namespace msgstore::eid
