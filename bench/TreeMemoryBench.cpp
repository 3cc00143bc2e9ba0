// Peak memory of one sync per item, for wide trees and for deep chains of folders. Each tree is
// built in a temporary folder and copied to an empty one by DuvaSyncBench (one run each, its own
// process); the run's peak resident size, less that of a run over two empty folders, is divided
// by the number of items:
//
//   DuvaTreeMemoryBench BUILD_BIN_FOLDER
//
//   wide   1,000 / 10,000 / 100,000 files, 100 to a folder, two levels
//   deep   chains of 100 / 1,000 / 4,000 folders, one file at the bottom
//
// Each record holds its full and relative path, so in a chain an item's bytes grow with its
// depth (the path grows one name per level); the table prints the mean path length beside the
// bytes per item. Every run is capped at 4 GiB of address space, so a regression fails its run
// instead of waking the machine's out-of-memory killer.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kFilesPerFolder = 100;
constexpr rlim_t kAddressSpaceCap = rlim_t{4} << 30;

bool writeFile(int folder, const char* name, const std::string& text) {
    int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// `files` files of a few bytes, kFilesPerFolder to a folder. Mean path length of the items
// (folders and files) below `root`, in bytes.
double makeWide(const std::string& root, std::size_t files) {
    ::mkdir(root.c_str(), 0755);
    std::size_t pathBytes = 0, items = 0;
    for (std::size_t f = 0; f < files; f += kFilesPerFolder) {
        const std::string folder = "folder" + std::to_string(f / kFilesPerFolder);
        const std::string path = root + "/" + folder;
        ::mkdir(path.c_str(), 0755);
        pathBytes += path.size();
        ++items;
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t i = f; i < files && i < f + kFilesPerFolder; ++i) {
            const std::string name = "file" + std::to_string(i) + ".txt";
            writeFile(fd, name.c_str(), "x" + std::to_string(i));
            pathBytes += path.size() + 1 + name.size();
            ++items;
        }
        ::close(fd);
    }
    return static_cast<double>(pathBytes) / static_cast<double>(items);
}

// A chain of `levels` folders "a" (made through descriptors: deep chains are longer than any
// path) with one file at the bottom.
double makeDeep(const std::string& root, std::size_t levels) {
    ::mkdir(root.c_str(), 0755);
    int cur = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t pathBytes = 0, length = root.size();
    for (std::size_t i = 0; i < levels; ++i) {
        ::mkdirat(cur, "a", 0755);
        int next = ::openat(cur, "a", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(cur);
        cur = next;
        length += 2;
        pathBytes += length;
    }
    writeFile(cur, "bottom.txt", "bottom");
    ::close(cur);
    pathBytes += length + 11;
    return static_cast<double>(pathBytes) / static_cast<double>(levels + 1);
}

// Runs DuvaSyncBench from `from` to `to`; its peak resident size in bytes, or 0 when it failed.
std::uint64_t peakOfRun(const std::string& bench, const std::string& from, const std::string& to, double& seconds) {
    ::mkdir(to.c_str(), 0755);
    std::vector<std::string> args = {bench, "--folder1", from, "--folder2", to};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit cap{kAddressSpaceCap, kAddressSpaceCap};
        ::setrlimit(RLIMIT_AS, &cap);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execve(bench.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return 0;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

void removeAll(const std::string& path) {
    // A deep chain is longer than any path: rm walks it by descriptors.
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BUILD_BIN_FOLDER (with DuvaSyncBench, built with -DDUVA_BENCH=ON)\n", argv[0]);
        return 2;
    }
    const std::string bench = std::string(argv[1]) + "/DuvaSyncBench";
    char pattern[] = "/tmp/duvamem.XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) return 1;
    const std::string work = made;
    // The runs' settings, logs and registry stay in the work folder.
    const std::string home = work + "/home";
    ::mkdir(home.c_str(), 0700);
    ::mkdir((home + "/run").c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);

    double seconds = 0;
    ::mkdir((work + "/empty1").c_str(), 0755);
    const std::uint64_t base = peakOfRun(bench, work + "/empty1", work + "/empty2", seconds);
    if (base == 0) {
        std::fprintf(stderr, "DuvaSyncBench did not run: %s\n", bench.c_str());
        return 1;
    }
    std::printf("baseline peak of a run over empty folders: %.1f MiB\n", static_cast<double>(base) / 1048576.0);
    std::printf("%-6s %8s %7s %10s %12s %14s %9s\n", "tree", "items", "levels", "peak MiB", "bytes/item",
                "mean path B", "seconds");

    struct Shape {
        const char* kind;
        std::size_t size;
    };
    const Shape shapes[] = {{"wide", 1000}, {"wide", 10000}, {"wide", 100000},
                            {"deep", 100},  {"deep", 1000},  {"deep", 4000}};
    int failures = 0;
    for (const Shape& s : shapes) {
        const bool deep = std::string(s.kind) == "deep";
        const std::string from = work + "/from", to = work + "/to";
        const double meanPath = deep ? makeDeep(from, s.size) : makeWide(from, s.size);
        const std::size_t items = deep ? s.size + 1 : s.size + (s.size + kFilesPerFolder - 1) / kFilesPerFolder;
        const std::size_t levels = deep ? s.size : 1;
        const std::uint64_t peak = peakOfRun(bench, from, to, seconds);
        if (peak == 0) {
            std::printf("%-6s %8zu %7zu %10s\n", s.kind, items, levels, "failed");
            ++failures;
        } else {
            const double above = peak > base ? static_cast<double>(peak - base) : 0.0;
            std::printf("%-6s %8zu %7zu %10.1f %12.0f %14.0f %9.2f\n", s.kind, items, levels,
                        static_cast<double>(peak) / 1048576.0, above / static_cast<double>(items), meanPath, seconds);
        }
        std::fflush(stdout);
        removeAll(from);
        removeAll(to);
    }
    removeAll(work);
    return failures == 0 ? 0 : 1;
}
