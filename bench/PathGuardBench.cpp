// Times the sharing server's path guard on long paths: for paths of 250 to 2,000 names below a
// shared folder (a tree of that depth made in a temp folder, and the same depth of names that
// do not exist yet), the time of one check and the time per name. A walk that grows with the
// path's length keeps the time per name flat from row to row.
//
//   DuvaPathGuardBench [REPEATS]      (default 20)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/Utf.h"
#include "server/core/PathGuard.h"

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 20;
    char folder[] = "/tmp/duva-guard-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string share = std::string(folder) + "/share";
    if (::mkdir(share.c_str(), 0700) != 0) return 1;
    // The existing tree, made one level below the other by descriptor.
    int at = ::open(share.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < 2000; ++i) {
        if (::mkdirat(at, "d", 0700) != 0) return 1;
        const int next = ::openat(at, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    ::close(at);

    using Clock = std::chrono::steady_clock;
    std::printf("%8s %14s %14s %14s %14s\n", "names", "existing us", "ns per name", "missing us", "ns per name");
    for (int names : {250, 500, 1000, 2000}) {
        std::string existing = share, missing = share;
        for (int i = 0; i < names; ++i) {
            existing += "/d";
            missing += "/m";
        }
        double took[2] = {};
        const std::string* paths[2] = {&existing, &missing};
        for (int k = 0; k < 2; ++k) {
            const std::u16string path = platform::fromUtf8(*paths[k]);
            const auto start = Clock::now();
            for (int r = 0; r < repeats; ++r) {
                std::u16string resolved;
                if (FAILED(guardPath(path, {platform::fromUtf8(share)}, PathUse::Read, resolved))) return 1;
            }
            took[k] = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / repeats;
        }
        std::printf("%8d %14.1f %14.1f %14.1f %14.1f\n", names, took[0], took[0] * 1000 / names, took[1],
                    took[1] * 1000 / names);
    }
    // The tree goes top down, one level at a time.
    const int top = ::open(share.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (::renameat(top, "d/d", top, "next") == 0) {
        ::unlinkat(top, "d", AT_REMOVEDIR);
        ::renameat(top, "next", top, "d");
    }
    ::unlinkat(top, "d", AT_REMOVEDIR);
    ::close(top);
    ::rmdir(share.c_str());
    ::rmdir(folder);
    return 0;
}
