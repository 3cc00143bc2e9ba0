// Times the item-list reader on a large listing: 100,000 records in 10,000 folders, as a
// server sends them (each folder before its files), read back into a tree. Prints the time of
// the packing and of the reading on one line, and the heap the items hold once the payload
// is gone, per record and per byte on the wire (glibc's count; 0 under a sanitizer's heap).
//
//   DuvaWireBench [FOLDERS] [FILES-PER-FOLDER]      (defaults 10000 and 9)
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/text/Utf.h"
#include "wire/DataPacker.h"

int main(int argc, char** argv) {
    const int folders = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 9;
    using Clock = std::chrono::steady_clock;

    auto start = Clock::now();
    CDataPacker packer;
    for (int f = 0; f < folders; ++f) {
        _DUVA_SYNC_ITEM folder;
        folder.kind = 1;
        folder.name = platform::fromUtf8("folder" + std::to_string(f));
        folder.relativePath = folder.name;
        folder.fullPath = u"/srv/share/" + folder.relativePath;
        if (FAILED(packer.packItem(folder))) return 1;
        for (int k = 0; k < files; ++k) {
            _DUVA_SYNC_ITEM file;
            file.name = platform::fromUtf8("file" + std::to_string(k) + ".txt");
            file.relativePath = folder.relativePath + u"/" + file.name;
            file.fullPath = u"/srv/share/" + file.relativePath;
            file.size = 1234;
            if (FAILED(packer.packItem(file))) return 1;
        }
    }
    const double packed = std::chrono::duration<double>(Clock::now() - start).count();

    start = Clock::now();
    const std::size_t before = mallinfo2().uordblks;
    SyncItemList items;
    HRESULT hr;
    const std::uint32_t wire = packer.length();
    {
        CPayloadReader in(packer.bytes());
        hr = CDataPacker::unpackItemList(in, items, u'/');
    }
    const double read = std::chrono::duration<double>(Clock::now() - start).count();
    const double held = static_cast<double>(mallinfo2().uordblks - before);
    const int records = folders * (files + 1);
    std::printf("records=%d bytes=%u pack=%.3fs read=%.3fs held=%.0f B/record %.2f B/wire byte result=0x%08X\n",
                records, wire, packed, read, held / records, held / wire, static_cast<unsigned>(hr));
    return hr == S_OK ? 0 : 1;
}
