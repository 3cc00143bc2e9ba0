// libFuzzer target over the payload readers: item lists (files and mail), folder lists,
// backup replies, strings and item records. Whatever a reader accepts must pack and read back
// to the same bytes, in as many bytes as itemTreeBytes says for a list. A file list read as
// its bytes arrive, in pieces, must give what it gives read whole. Built only with DUVA_FUZZ=ON
// (clang).
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include <vector>

#include "wire/DataPacker.h"
#include "wire/ItemListReader.h"

namespace {

// Compares the first packing with the second, not with the input, so a reader may stop before the
// end of the data. An input the first read refuses is no finding; after that, each failure to pack
// or to read back aborts, which the fuzzer records as a crash.
template <class Unpack, class Pack>
void roundTrip(const std::uint8_t* data, std::size_t size, Unpack unpack, Pack pack) {
    CPayloadReader in(data, size);
    auto first = unpack(in);
    if (!first) return;
    CDataPacker once;
    if (FAILED(pack(once, *first))) std::abort();
    CPayloadReader again(once.bytes());
    auto second = unpack(again);
    if (!second) std::abort();
    CDataPacker twice;
    if (FAILED(pack(twice, *second)) || once.bytes() != twice.bytes()) std::abort();
}

// Joins an unpacker's result code and its output value, so that roundTrip can test and dereference
// what it gets. T needs a default constructor, as the value exists even when the read failed.
template <class T>
struct Maybe {
    bool ok = false;
    T value;
    explicit operator bool() const { return ok; }
    T& operator*() { return value; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the reader and the rest is its payload: 13 % 7 is 6, the list read in
    // pieces. The payload may be empty from here on.
    const std::uint8_t kind = data[0] % 7;
    ++data;
    --size;
    switch (kind) {
    case 0:
    case 1: {
        const char16_t sep = kind == 0 ? u'/' : u'\\';
        roundTrip(
            data, size,
            [sep](CPayloadReader& in) {
                Maybe<SyncItemList> m;
                m.ok = SUCCEEDED(CDataPacker::unpackItemList(in, m.value, sep));
                return m;
            },
            [](CDataPacker& p, const SyncItemList& items) {
                const HRESULT hr = p.packItemTree(items);
                // Checked only after a successful pack, because a failed one may have written just
                // a part.
                if (SUCCEEDED(hr) && CDataPacker::itemTreeBytes(items) != p.length()) std::abort();
                return hr;
            });
        break;
    }
    case 6: {
        // Whole, then in pieces of 1 to 64 bytes, the rest kept as a receiver keeps it.
        SyncItemList whole, pieces;
        CPayloadReader in(data, size);
        const bool wholeOk = SUCCEEDED(CDataPacker::unpackItemList(in, whole, u'/'));
        ItemListReader reader(pieces, u'/');
        std::vector<std::uint8_t> window;
        bool piecesOk = true;
        for (std::size_t at = 0, step = 0; at < size && piecesOk; ++step) {
            // The input sets its own piece lengths, so a crash can be replayed: a byte of 69 gives
            // 1 + 5 = 6 bytes, cut to what is left. A piece has at least one byte, so the loop
            // ends, and with an empty payload it is not entered, which keeps the modulo from
            // dividing by zero.
            const std::size_t n = std::min<std::size_t>(size - at, 1 + (data[step % size] % 64));
            window.insert(window.end(), data + at, data + at + n);
            at += n;
            std::size_t used = 0;
            piecesOk = SUCCEEDED(reader.feed(window.data(), window.size(), used));
            // Bytes the reader did not use stay at the front, and the next piece is added behind
            // them.
            window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(used));
        }
        // Bytes left over mean that the data ended inside a record, which counts as a refusal, as
        // it should when read whole.
        piecesOk = piecesOk && window.empty();
        if (wholeOk != piecesOk) std::abort();
        if (wholeOk) {
            CDataPacker a, b;
            // The lists are compared through their packed bytes, which needs no comparison of the
            // items themselves.
            if (FAILED(a.packItemTree(whole)) || FAILED(b.packItemTree(pieces)) || a.bytes() != b.bytes()) std::abort();
        }
        break;
    }
    case 2:
        roundTrip(
            data, size,
            [](CPayloadReader& in) {
                Maybe<FolderItemList> m;
                m.ok = SUCCEEDED(CDataPacker::unpackFolderList(in, m.value));
                return m;
            },
            [](CDataPacker& p, const FolderItemList& folders) { return p.packFolderList(folders); });
        break;
    case 3:
        roundTrip(
            data, size,
            [](CPayloadReader& in) {
                Maybe<_DUVA_BACKUP_INFO> m;
                m.ok = SUCCEEDED(CDataPacker::unpackBackupReply(in, m.value));
                return m;
            },
            [](CDataPacker& p, const _DUVA_BACKUP_INFO& info) { return p.packBackupReply(info); });
        break;
    case 4:
        roundTrip(
            data, size,
            [](CPayloadReader& in) {
                Maybe<std::u16string> m;
                m.ok = SUCCEEDED(CDataPacker::unpackString(in, m.value));
                return m;
            },
            [](CDataPacker& p, const std::u16string& text) { return p.packString(text); });
        break;
    // Only 5 is left for this branch.
    default:
        roundTrip(
            data, size,
            [](CPayloadReader& in) {
                Maybe<_DUVA_SYNC_ITEM> m;
                m.ok = SUCCEEDED(CDataPacker::unpackItem(in, m.value));
                return m;
            },
            [](CDataPacker& p, const _DUVA_SYNC_ITEM& item) { return p.packItem(item); });
        break;
    }
    return 0;
}
