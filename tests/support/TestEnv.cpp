/*
 * Gives tests temporary folders, environment changes that undo themselves, small file helpers and
 * a way to run a child program and collect its output. The scoped types work by construction and
 * destruction: a folder is removed and variables are put back when the object goes. ScopedHome
 * joins the two, pointing the home and XDG variables into a temporary folder. runProcess uses the
 * same pieces, sending a child's output to files in a temporary folder and reading them back. The
 * environment belongs to the whole process, so changes made here are seen by its other threads
 * too.
 */
#include "support/TestEnv.h"
#include "support/ChildProcess.h"

#include <algorithm>
#include <dirent.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <ftw.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testenv {

TempDir::TempDir() {
    // An empty TMPDIR counts as unset.
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/duvatest.XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, terminated copy; the finished
    // name is read back from it.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() { removeTree(path_); }

ScopedEnv::ScopedEnv(std::map<std::string, std::optional<std::string>> vars) {
    for (auto& [k, v] : vars) {
        const char* old = std::getenv(k.c_str());
        // The old value is copied before setenv, which may invalidate getenv's pointer. An empty
        // optional records that the variable was not set, so the destructor removes it instead of
        // leaving it blank.
        saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
        if (v) ::setenv(k.c_str(), v->c_str(), 1);
        else ::unsetenv(k.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    for (auto& [k, v] : saved_) {
        if (v) ::setenv(k.c_str(), v->c_str(), 1);
        else ::unsetenv(k.c_str());
    }
}

// env_ is built from dir_.path(), so dir_ must be declared before env_ in the class. Destruction
// then runs the other way: the variables are restored before the folder goes.
ScopedHome::ScopedHome()
    : env_({{"HOME", dir_.path()},
            {"XDG_DATA_HOME", dir_.path() + "/.local/share"},
            {"XDG_CONFIG_HOME", dir_.path() + "/.config"},
            {"XDG_RUNTIME_DIR", dir_.path() + "/run"}}) {
    ::mkdir((dir_.path() + "/run").c_str(), 0700);
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    // Read in one go: byte by byte, a program of some megabytes takes seconds in a debug build.
    std::string text = readText(path);
    std::vector<std::uint8_t> bytes(text.size());
    if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // readdir promises no order; sorting lets treeText give equal text for equal trees.
    std::sort(names.begin(), names.end());
    return names;
}

// Describes a tree as text for comparing before and after. The mode is decimal with its type bits,
// so a 0644 file holding "hi" reads "33188 = hi @<mtime>". Links are not followed, and folders
// show no time of their own.
std::string treeText(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return "missing\n";
    std::string out = std::to_string(st.st_mode) + " ";
    if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        return out + "-> " + std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0) + "\n";
    }
    if (S_ISREG(st.st_mode)) return out + "= " + readText(path) + " @" + std::to_string(st.st_mtime) + "\n";
    out += "{\n";
    for (const std::string& n : namesIn(path)) out += n + ": " + treeText(path + "/" + n);
    return out + "}\n";
}

bool exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

void makeDirs(const std::string& path) {
    // Starting at 1 skips a leading slash: "/tmp/a/b" makes "/tmp", "/tmp/a", then the whole path.
    // Results are ignored because existing parents make mkdir fail.
    for (std::size_t pos = 1;; ++pos) {
        pos = path.find('/', pos);
        ::mkdir(path.substr(0, pos).c_str(), 0755);
        if (pos == std::string::npos) break;
    }
}

void removeTree(const std::string& path) {
    if (path.empty() || path == "/") return;
    ::nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int type, struct FTW*) {
            // FTW_DEPTH reports a folder after its contents, as FTW_DP, so rmdir finds it emptied.
            // FTW_PHYS keeps links from being followed: the link goes, its target stays.
            if (type == FTW_DP) ::rmdir(p);
            else ::unlink(p);
            return 0;
        },
        32, FTW_DEPTH | FTW_PHYS);
}

// Bytes must be separated by whitespace: "0A ff" gives 10 and 255. A token that does not start as
// a hex number makes stoul throw.
std::vector<std::uint8_t> hexBytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    std::istringstream in(hex);
    std::string tok;
    while (in >> tok) out.push_back(static_cast<std::uint8_t>(std::stoul(tok, nullptr, 16)));
    return out;
}

int runProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& extraEnv, std::string* stdoutText,
               std::string* stderrText) {
    // Output goes through temp files, so a chatty child never blocks on a full pipe.
    TempDir outDir;
    std::string outPath = outDir / "out", errPath = outDir / "err";
    ChildProcess child;
    // -1000 means the child did not start.
    if (!child.start(program, args, extraEnv, outPath, errPath)) return -1000;
    const int status = child.wait();
    if (stdoutText) *stdoutText = readText(outPath);
    std::string err = readText(errPath);
    if (stderrText) *stderrText = err;
    else if (!err.empty()) std::fprintf(stderr, "%s", err.c_str());
    return status;
}

std::string binDir() {
    const char* d = std::getenv("DUVA_BIN_DIR");
    if (d && *d) return d;
    std::string self = selfExe();
    return self.substr(0, self.rfind('/'));
}

std::map<std::string, std::string> xcbEnvironment(const std::string& display) {
    std::map<std::string, std::string> env{{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
        std::string kept;
        std::istringstream options(asan);
        for (std::string option; std::getline(options, option, ':');)
            if (!option.empty() && option.rfind("strict_string_checks", 0) != 0) kept += (kept.empty() ? "" : ":") + option;
        // For example, "strict_string_checks=1:detect_leaks=0" becomes "detect_leaks=0".
        env["ASAN_OPTIONS"] = kept;
    }
    return env;
}

std::string selfExe() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

} // namespace testenv
