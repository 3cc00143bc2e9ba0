/*
 * Packs RTF text into a 16-byte header and a body of literals and back references, and unpacks it
 * again. Both directions start from the same preloaded 4096-byte ring and feed each text byte into
 * it, so their write positions must stay in step for references to resolve. The body comes in
 * groups: a control byte, lowest bit first, says for up to eight items whether each is a literal
 * byte or a two-byte reference. A reference to the current write position ends the body. The
 * checksum covers the compressed body, not the text.
 */
#include "msgstore/core/RtfCompression.h"

#include <array>
#include <cstring>

namespace msgstore::rtf {
namespace {

// Part of the format: references may point into this text, so changing a single character would
// garble existing data. The assertion below guards only its length.
constexpr char kPrebuf[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
constexpr std::size_t kPrebufLen = sizeof(kPrebuf) - 1;
static_assert(kPrebufLen == 207);
// A reference is 16 bits: 12 for the offset, hence 4096 positions, and 4 for the length minus 2,
// hence matches of 2 to 17 bytes.
constexpr std::size_t kDict = 4096;
constexpr std::size_t kMaxMatch = 17;

struct Dictionary {
    std::array<std::uint8_t, kDict> bytes{};
    std::size_t write = kPrebufLen;
    std::size_t filled = kPrebufLen;  // positions holding data, until the first wrap
    Dictionary() { std::memcpy(bytes.data(), kPrebuf, kPrebufLen); }
    void put(std::uint8_t b) {
        bytes[write] = b;
        write = (write + 1) % kDict;
        if (filled < kDict) ++filled;
    }
};

const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

Bytes header(std::uint32_t compSize, std::uint32_t rawSize, std::uint32_t type, std::uint32_t crcValue) {
    Bytes b;
    putU32(b, compSize);
    putU32(b, rawSize);
    putU32(b, type);
    putU32(b, crcValue);
    return b;
}

// Length of the match at dictionary offset `off` for input at `in`, as the decoder would
// copy it (the copy may run into bytes it writes itself).
std::size_t matchLength(const Dictionary& d, std::size_t off, const std::uint8_t* in, std::size_t avail) {
    std::size_t maxLen = std::min(avail, kMaxMatch);
    std::size_t len = 0;
    while (len < maxLen) {
        std::size_t src = (off + len) % kDict;
        std::size_t dist = (src + kDict - d.write) % kDict;  // how far past the write position
        if (dist >= len && d.filled < kDict && src >= d.filled) break;  // never written
        // Positions fewer than `len` past the write position will by then hold bytes of this same
        // copy. With "ab" just written and "abab" to come, an offset of write - 2 reaches the
        // write position at `len` 2, where `dist` is 0 and the byte is in[0], 'a'.
        std::uint8_t b = dist < len ? in[dist] : d.bytes[src];
        if (b != in[len]) break;
        ++len;
    }
    return len;
}

} // namespace

// Starts at 0 and does not invert the result, so common CRC-32 routines, which do both
// differently, give other values.
std::uint32_t crc(const std::uint8_t* p, std::size_t n) {
    const auto& t = crcTable();
    std::uint32_t c = 0;
    for (std::size_t i = 0; i < n; ++i) c = t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c;
}

Bytes storeUncompressed(const std::string& rtfText) {
    // The stored size leaves out its own four bytes: 12 for the other header fields plus the text.
    // The checksum is 0, and `decompress` does not test it for this type.
    Bytes b = header(static_cast<std::uint32_t>(rtfText.size() + 12), static_cast<std::uint32_t>(rtfText.size()),
                     kTypeUncompressed, 0);
    b.insert(b.end(), rtfText.begin(), rtfText.end());
    return b;
}

Bytes compress(const std::string& rtfText) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(rtfText.data());
    std::size_t n = rtfText.size();
    Dictionary d;
    // Last dictionary position of each two-byte prefix, chained through `prev`.
    std::vector<int> head(65536, -1);
    std::array<int, kDict> prev;
    prev.fill(-1);
    auto key = [&d](std::size_t pos) {
        return (static_cast<unsigned>(d.bytes[pos]) << 8) | d.bytes[(pos + 1) % kDict];
    };
    auto index = [&](std::size_t pos) {
        unsigned k = key(pos);
        prev[pos] = head[k];
        head[k] = static_cast<int>(pos);
    };
    for (std::size_t p = 0; p + 1 < kPrebufLen; ++p) index(p);

    Bytes body;
    std::size_t i = 0;
    bool ended = false;
    while (!ended) {
        std::size_t controlAt = body.size();
        // Placeholder for the control byte, filled in by index once the group is known; a pointer
        // could dangle when `body` grows.
        body.push_back(0);
        std::uint8_t control = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (i >= n) {
                // End marker: a reference to the current write position.
                control |= static_cast<std::uint8_t>(1u << bit);
                // For empty text the write position is 207, so the token is 0x0CF0 and the whole
                // body is 01 0C F0.
                std::uint16_t token = static_cast<std::uint16_t>(d.write << 4);
                body.push_back(static_cast<std::uint8_t>(token >> 8));
                body.push_back(static_cast<std::uint8_t>(token));
                ended = true;
                break;
            }
            std::size_t bestLen = 0, bestOff = 0;
            if (n - i >= 2) {
                unsigned k = (static_cast<unsigned>(in[i]) << 8) | in[i + 1];
                int steps = 0;
                // The limit bounds the search time. It also ends walks along chains that became
                // linked to others when ring positions were reused.
                for (int cand = head[k]; cand >= 0 && steps < 256; cand = prev[cand], ++steps) {
                    auto off = static_cast<std::size_t>(cand);
                    // A match at the write position cannot be used, because the decoder would take
                    // it for the end marker.
                    if (off == d.write || (d.filled < kDict && off >= d.filled)) continue;
                    if (key(off) != k) continue;  // overwritten since it was indexed
                    std::size_t len = matchLength(d, off, in + i, n - i);
                    if (len > bestLen) {
                        bestLen = len;
                        bestOff = off;
                        if (len == kMaxMatch) break;
                    }
                }
            }
            std::size_t take = bestLen >= 2 ? bestLen : 1;
            if (bestLen >= 2) {
                control |= static_cast<std::uint8_t>(1u << bit);
                // Offset 207 with length 5 gives (207 << 4) | 3 = 0x0CF3, stored high byte first.
                std::uint16_t token = static_cast<std::uint16_t>((bestOff << 4) | (bestLen - 2));
                body.push_back(static_cast<std::uint8_t>(token >> 8));
                body.push_back(static_cast<std::uint8_t>(token));
            } else {
                body.push_back(in[i]);
            }
            for (std::size_t t = 0; t < take; ++t) {
                // A pair can be indexed only when its second byte arrives, so each `put` indexes
                // the position before it. The first one adds 206, where the loop over the
                // preloaded text had to stop.
                std::size_t before = (d.write + kDict - 1) % kDict;
                d.put(in[i + t]);
                if (d.filled >= 2) index(before);
            }
            i += take;
        }
        body[controlAt] = control;
    }
    Bytes out = header(static_cast<std::uint32_t>(body.size() + 12), static_cast<std::uint32_t>(n), kTypeCompressed,
                       crc(body.data(), body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::optional<std::string> decompress(const Bytes& data) {
    if (data.size() < 16) return std::nullopt;
    std::uint32_t compSize = getU32(data.data());
    std::uint32_t rawSize = getU32(data.data() + 4);
    std::uint32_t type = getU32(data.data() + 8);
    std::uint32_t crcValue = getU32(data.data() + 12);
    // The order matters: the subtractions cannot wrap because both minimum sizes are already
    // established. The limit on `rawSize` comes before any memory is reserved for it.
    if (compSize < 12 || compSize - 12 > data.size() - 16 || rawSize > kMaxRawSize) return std::nullopt;
    const std::uint8_t* p = data.data() + 16;
    std::size_t n = compSize - 12;
    if (type == kTypeUncompressed) {
        if (rawSize > n) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(p), rawSize);
    }
    if (type != kTypeCompressed || crc(p, n) != crcValue) return std::nullopt;
    Dictionary d;
    std::string out;
    out.reserve(rawSize);
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t control = p[i++];
        for (int bit = 0; bit < 8 && i < n; ++bit) {
            if (!(control & (1u << bit))) {
                if (out.size() >= rawSize) return std::nullopt;
                out.push_back(static_cast<char>(p[i]));
                d.put(p[i++]);
                continue;
            }
            if (n - i < 2) return std::nullopt;
            std::uint16_t token = static_cast<std::uint16_t>((p[i] << 8) | p[i + 1]);
            i += 2;
            std::size_t off = token >> 4;
            std::size_t len = (token & 0xF) + 2u;
            if (off == d.write) return out.size() == rawSize ? std::optional<std::string>(out) : std::nullopt;
            // `out` never exceeds `rawSize`, so the difference cannot wrap.
            if (len > rawSize - out.size()) return std::nullopt;
            // Copies byte by byte because the source may overlap what is being written; a block
            // copy would miss bytes this loop has just put.
            for (std::size_t k = 0; k < len; ++k) {
                std::uint8_t b = d.bytes[(off + k) % kDict];
                out.push_back(static_cast<char>(b));
                d.put(b);
            }
        }
    }
    // Runs without an end marker: accept only a complete text.
    if (out.size() != rawSize) return std::nullopt;
    return out;
}

} // namespace msgstore::rtf
