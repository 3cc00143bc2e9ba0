// The Config.dvu loader fuzzed: any bytes are read as a configuration file; what loads is
// written back, and what was written must load and write back to the same bytes.
//
// DUVA_FUZZ_SEEDS=<folder> makes the target write its seeds there before it starts;
// DUVA_FUZZ_SANDBOX names the folder its settings go to (/tmp/duvafuzz-config).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/archive/MemArchiveFile.h"
#include "server/core/ConfigMgr.h"

namespace {

CConfigMgr& manager() {
    static CConfigMgr* m = [] {
        const char* chosen = std::getenv("DUVA_FUZZ_SANDBOX");
        const std::string root = chosen && *chosen ? chosen : "/tmp/duvafuzz-config";
        ::mkdir(root.c_str(), 0700);
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        return new CConfigMgr;
    }();
    return *m;
}

bool load(CConfigMgr& m, std::vector<std::uint8_t> bytes) {
    CMemArchiveFile file(std::move(bytes));
    try {
        CArchive ar(file, CArchive::load);
        m.Serialize(ar);
        return true;
    } catch (const CArchiveException&) {
    } catch (HRESULT) {
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CConfigMgr& m = manager();
    if (const char* seeds = std::getenv("DUVA_FUZZ_SEEDS")) {
        _DUVA_SERVER_CONFIG c;
        c.shareMail = 1;
        c.shareFolders = {u"/srv/share", u"/home/ann"};
        c.reserved = 5;
        c.trustedHosts.push_back(_DUVA_HOST_ITEM{u"192.168.1.2", u"PC1", u"Ann", GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}});
        c.port = 7000;
        m.saveConfig(c);
        std::string from = std::string(std::getenv("XDG_DATA_HOME")) + "/BRIMVALE/Kestrom/2.0/Config/Config.dvu";
        std::string to = std::string(seeds) + "/config.dvu";
        if (FILE* in = std::fopen(from.c_str(), "rb")) {
            if (FILE* out = std::fopen(to.c_str(), "wb")) {
                char buf[4096];
                std::size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
                std::fclose(out);
            }
            std::fclose(in);
        }
    }
    return 0;
}

namespace {

// The manager's record as a file; false for a record the encoding cannot carry.
bool store(CConfigMgr& m, std::vector<std::uint8_t>& bytes) {
    CMemArchiveFile file;
    try {
        CArchive ar(file, CArchive::store);
        m.Serialize(ar);
        ar.Close();
    } catch (const CArchiveException&) {
        return false;
    }
    bytes = file.bytes();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CConfigMgr& m = manager();
    std::vector<std::uint8_t> first, second;
    if (!load(m, std::vector<std::uint8_t>(data, data + size)) || !store(m, first)) return 0;
    if (!load(m, first) || !store(m, second) || first != second) std::abort();
    return 0;
}
