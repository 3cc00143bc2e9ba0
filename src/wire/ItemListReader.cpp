/*
 * Cuts a run of bytes into whole item records and passes each to the builder. Bytes count as used
 * only once their item is placed, so the caller must present the unused tail again with more data
 * behind it.
 */
#include "wire/ItemListReader.h"

#include "wire/DataPacker.h"
#include "wire/PayloadReader.h"

namespace {

// Kind, time, attributes and size come first; then six texts, each a count and its bytes.
constexpr std::size_t kNumbers = 24;
constexpr int kTexts = 6;

std::uint32_t countAt(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

// The sum is 64-bit so that six large counts cannot wrap it. Six empty texts give 24 + 6 * 4 = 48.
std::uint64_t ItemListReader::recordBytes(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t at = kNumbers;
    for (int t = 0; t < kTexts; ++t) {
        if (at + 4 > size) return 0;
        at += 4 + std::uint64_t{countAt(bytes + at)};
    }
    return at <= size ? at : 0;
}

HRESULT ItemListReader::feed(const std::uint8_t* bytes, std::size_t size, std::size_t& used) {
    used = 0;
    try {
        for (;;) {
            const std::uint64_t n = recordBytes(bytes + used, size - used);
            // Zero means no bytes or an incomplete record, which is not a failure here.
            if (n == 0) return S_OK;
            CPayloadReader in(bytes + used, static_cast<std::size_t>(n));
            ItemRecord record;
            HRESULT hr = CDataPacker::unpackRecord(in, texts_, record);
            if (SUCCEEDED(hr)) hr = builder_.insert(record);
            if (FAILED(hr)) return hr;
            used += static_cast<std::size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
