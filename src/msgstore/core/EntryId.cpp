/*
 * Packs and unpacks the fixed-size ids of objects and stores, and draws the random ids they are
 * built from. The parsers check pointer and exact length before reading and leave their outputs
 * untouched on failure. Flag bytes are written as zero and ignored on reading.
 */
#include "msgstore/core/EntryId.h"

#include <cstring>
#include <random>
#include <sys/random.h>

namespace msgstore::eid {

const Uid kStoreProvider = {0x4D, 0x53, 0x44, 0x56, 0x2E, 0x53, 0x74, 0x6F,
                            0x72, 0x65, 0x2E, 0x50, 0x72, 0x6F, 0x76, 0x31};

Bytes object(const Uid& owner, std::uint64_t number) {
    Bytes b(kObjectSize, 0);
    std::memcpy(b.data() + 4, owner.data(), owner.size());
    // Low byte first: number 0x0102 puts 02 at offset 20 and 01 at offset 21.
    for (int i = 0; i < 8; ++i) b[20 + i] = static_cast<std::uint8_t>(number >> (8 * i));
    return b;
}

// The owner is handed back unchecked; the caller has to compare it.
bool parseObject(const std::uint8_t* p, std::size_t n, Uid& owner, std::uint64_t& number) {
    if (!p || n != kObjectSize) return false;
    std::memcpy(owner.data(), p + 4, 16);
    number = getU64(p + 20);
    return true;
}

Bytes store(const Uid& storeUid) {
    Bytes b(kStoreSize, 0);
    std::memcpy(b.data() + 4, kStoreProvider.data(), kStoreProvider.size());
    std::memcpy(b.data() + 20, storeUid.data(), storeUid.size());
    return b;
}

bool parseStore(const std::uint8_t* p, std::size_t n, Uid& storeUid) {
    // The length test comes first, so the provider comparison cannot read past the end.
    if (!p || n != kStoreSize || std::memcmp(p + 4, kStoreProvider.data(), 16) != 0) return false;
    std::memcpy(storeUid.data(), p + 20, 16);
    return true;
}

bool same(const std::uint8_t* a, std::size_t an, const std::uint8_t* b, std::size_t bn) {
    // The minimum of 4 keeps an - 4 from wrapping.
    if (!a || !b || an != bn || an < 4) return false;
    return std::memcmp(a + 4, b + 4, an - 4) == 0;
}

Uid newUid() {
    Uid u{};
    std::size_t got = 0;
    while (got < u.size()) {
        // getrandom may return fewer bytes than asked, so the loop carries on from `got`. If it
        // fails, the whole id is drawn again from random_device.
        ssize_t r = getrandom(u.data() + got, u.size() - got, 0);
        if (r <= 0) {
            std::random_device rd;
            for (auto& x : u) x = static_cast<std::uint8_t>(rd());
            return u;
        }
        got += static_cast<std::size_t>(r);
    }
    return u;
}

Bytes toBytes(const Uid& u) { return Bytes(u.begin(), u.end()); }

bool toUid(const Bytes& b, Uid& u) {
    if (b.size() != 16) return false;
    std::memcpy(u.data(), b.data(), 16);
    return true;
}

} // namespace msgstore::eid
