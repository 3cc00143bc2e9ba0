#pragma once
// The compressed-RTF form of a message body (PR_RTF_COMPRESSED): a 16-byte header (compressed
// size, raw size, type, CRC) and either the raw RTF ("MELA") or LZ77-style runs over a
// 4096-byte dictionary ("LZFu").
#include <cstdint>
#include <optional>
#include <string>

#include "msgstore/core/PropValue.h"

namespace msgstore::rtf {

constexpr std::uint32_t kTypeCompressed = 0x75465A4C;    // "LZFu"
constexpr std::uint32_t kTypeUncompressed = 0x414C454D;  // "MELA"
// The largest RTF text we expand; a header asking for more is taken as corrupt.
constexpr std::uint32_t kMaxRawSize = 64u * 1024 * 1024;

Bytes compress(const std::string& rtf);
Bytes storeUncompressed(const std::string& rtf);
// The RTF text, or nothing when the data is malformed (bad header, sizes, CRC or runs).
std::optional<std::string> decompress(const Bytes& data);
// The CRC the format uses (reflected 0xEDB88320 table, starting at 0, no final inversion).
std::uint32_t crc(const std::uint8_t* p, std::size_t n);

} // namespace msgstore::rtf
