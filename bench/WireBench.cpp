// Times the item-list reader on a large listing: 100,000 records in 10,000 folders, as a
// server sends them (each folder before its files), read back into a tree. Prints the time of
// the packing and of the reading on one line.
//
//   DuvaWireBench [FOLDERS] [FILES-PER-FOLDER]      (defaults 10000 and 9)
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
    CPayloadReader in(packer.bytes());
    SyncItemList items;
    const HRESULT hr = CDataPacker::unpackItemList(in, items, u'/');
    const double read = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("records=%d bytes=%u pack=%.3fs read=%.3fs result=0x%08X\n", folders * (files + 1), packer.length(),
                packed, read, static_cast<unsigned>(hr));
    return hr == S_OK ? 0 : 1;
}
