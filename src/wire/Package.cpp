/*
 * Writes and reads the packet header byte by byte, since the one-byte type at offset 8 leaves the
 * length unaligned at offset 9.
 */
#include "wire/Package.h"

#include <cstring>

#include "wire/PackageTypes.h"

namespace {

void putUInt32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t getUInt32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

std::vector<std::uint8_t> encodePackage(std::uint8_t type, const std::uint8_t* payload, std::uint32_t length) {
    std::vector<std::uint8_t> packet(PACKAGE_HEADER_SIZE + length);
    encodePackageHeader(type, length, packet.data());
    // `payload` may be null when the length is 0; memcpy must not be given a null pointer.
    if (length > 0) std::memcpy(packet.data() + PACKAGE_HEADER_SIZE, payload, length);
    return packet;
}

void encodePackageHeader(std::uint8_t type, std::uint32_t length, std::uint8_t* header) {
    putUInt32(header, PACKAGE_MAGIC);
    putUInt32(header + 4, 0);
    header[8] = type;
    putUInt32(header + 9, length);
}

// The magic is returned as read and compared with nothing here.
_PACKAGE_HEADER decodePackageHeader(const std::uint8_t* header) {
    return _PACKAGE_HEADER{getUInt32(header), getUInt32(header + 4), header[8], getUInt32(header + 9)};
}
