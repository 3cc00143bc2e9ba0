// Logs what the arguments say and prints each writeDebugLog result on its own line.
//   level <ERR|WRN|TRC|INF> <text>   one line at that level
//   long <n>                          one line whose message is n 'x'
//   threads <t> <n>                   t threads, n lines each
//   library <n>                       n lines from the program, then n from a shared library
//   text16 <hex code units>           one line whose message holds those UTF-16 units
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/log/DebugLog.h"

int probeLibraryLog(int n);

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string mode = argv[1];
    if (mode == "level") {
        std::string lv = argv[2];
        int level = lv == "ERR" ? DBG_LOG_ERR : lv == "WRN" ? DBG_LOG_WRN : lv == "TRC" ? DBG_LOG_TRC : DBG_LOG_INF;
        int n = writeDebugLog(DUVA_LOG_SITE(level, u" (CProbe::level)"), u"%s", std::string(argc > 3 ? argv[3] : ""));
        std::printf("%d\n", n);
    } else if (mode == "long") {
        std::string msg(static_cast<std::size_t>(std::atoi(argv[2])), 'x');
        std::printf("%d\n", LOG_ERR(u" (CProbe::long)", u"%s", msg));
    } else if (mode == "threads") {
        int t = std::atoi(argv[2]), n = std::atoi(argv[3]);
        std::vector<std::thread> pool;
        for (int k = 0; k < t; ++k)
            pool.emplace_back([k, n] {
                for (int i = 0; i < n; ++i) LOG_INF(u" (CProbe::thread)", u"thread %d line %d end", k, i);
            });
        for (auto& th : pool) th.join();
    } else if (mode == "library") {
        int n = std::atoi(argv[2]);
        for (int i = 0; i < n; ++i) LOG_INF(u" (CProbe::main)", u"program line %d", i);
        probeLibraryLog(n);
    } else if (mode == "text16") {
        std::u16string msg;
        for (int i = 2; i < argc; ++i) msg += static_cast<char16_t>(std::strtoul(argv[i], nullptr, 16));
        std::printf("%d\n", LOG_WRN(u" (CProbe::text16)", u"%s", msg));
    } else {
        return 2;
    }
    return 0;
}
