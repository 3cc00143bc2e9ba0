// libFuzzer target over the payload readers: item lists (files and mail), folder lists,
// backup replies, strings and item records. Whatever a reader accepts must pack and read back
// to the same bytes. Built only with DUVA_FUZZ=ON (clang).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "wire/DataPacker.h"

namespace {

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
    const std::uint8_t kind = data[0] % 6;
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
            [](CDataPacker& p, const SyncItemList& items) { return p.packItemTree(items); });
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
