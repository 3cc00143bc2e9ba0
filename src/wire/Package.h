#pragma once
// One packet: a 13-byte header (magic, reserved word, type, payload length, little-endian,
// packed) and its payload.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::size_t PACKAGE_HEADER_SIZE = 13;

// The largest payload a reader takes unless its caller gives another bound; a longer one ends
// the connection before anything is allocated.
constexpr std::uint32_t kMaxPackagePayload = 1u << 30;

// A received packet in memory; the payload is exactly `length` bytes (empty for none).
struct _PACKAGE {
    std::uint32_t reserved = 0;
    std::uint8_t type = 0;
    std::uint32_t length = 0;
    std::vector<std::uint8_t> payload;
};

// The header's fields as they stand in its 13 bytes.
struct _PACKAGE_HEADER {
    std::uint32_t magic = 0;
    std::uint32_t reserved = 0;
    std::uint8_t type = 0;
    std::uint32_t length = 0;
};

// A whole packet: the header (magic, reserved 0, type, length) and the payload.
std::vector<std::uint8_t> encodePackage(std::uint8_t type, const std::uint8_t* payload, std::uint32_t length);
// The header alone, into PACKAGE_HEADER_SIZE bytes at `header`.
void encodePackageHeader(std::uint8_t type, std::uint32_t length, std::uint8_t* header);
// The fields of 13 header bytes; the caller has all 13 before it asks.
_PACKAGE_HEADER decodePackageHeader(const std::uint8_t* header);
