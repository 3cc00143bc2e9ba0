/*
 * Finds the program's and the user's folders from /proc, the environment and the passwd database,
 * and creates folders. Environment values count only when absolute; otherwise each lookup falls
 * back to its default, and an empty string reports failure. Nothing is cached, so a changed
 * environment shows on the next call.
 */
#include "platform/folders/KnownFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Unset, empty and relative values all come back as empty, so callers need a single test.
std::string absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v && v[0] == '/') return v;
    return {};
}

// Stops at one character so that the root stays "/".
std::string trimmed(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

} // namespace

std::string programPath() {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    // readlink does not terminate the buffer; its return value is the length.
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string programFolder() {
    std::string exe = programPath();
    auto slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string homeFolder() {
    std::string home = absoluteEnv("HOME");
    if (!home.empty()) return trimmed(home);
    struct passwd pw{};
    struct passwd* result = nullptr;
    std::vector<char> buf(16384);
    // getpwuid_r returns 0 even when there is no entry, so result must be checked too. The strings
    // in pw point into buf and are copied before it goes.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && pw.pw_dir &&
        pw.pw_dir[0] == '/')
        return trimmed(pw.pw_dir);
    return {};
}

std::string localAppDataFolder() {
    std::string data = absoluteEnv("XDG_DATA_HOME");
    if (!data.empty()) return trimmed(data);
    std::string home = homeFolder();
    return home.empty() ? std::string() : localAppDataFolderFor(home);
}

std::string localAppDataFolderFor(const std::string& home) {
    if (home.empty() || home[0] != '/') return {};
    std::string h = trimmed(home);
    // For the home "/" this gives "/.local/share" rather than a double slash.
    return (h == "/" ? "" : h) + "/.local/share";
}

std::string configFolder() {
    std::string cfg = absoluteEnv("XDG_CONFIG_HOME");
    if (!cfg.empty()) return trimmed(cfg);
    std::string home = homeFolder();
    return home.empty() ? std::string() : (home == "/" ? "" : home) + "/.config";
}

std::string runtimeFolder() {
    uid_t uid = ::getuid();
    std::string dir = absoluteEnv("XDG_RUNTIME_DIR");
    struct stat st{};
    if (!dir.empty()) {
        dir = trimmed(dir);
        // lstat rejects a link even when it leads to a folder of ours. A failed check falls
        // through to /tmp.
        if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid) return dir;
    }
    dir = "/tmp/BRIMVALE-" + std::to_string(uid);
    // /tmp is writable by everyone, so an existing entry is accepted here only to be examined
    // below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Whoever made it first must have been us, and it must be a real folder only we can use.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return {};
    // A folder with mode 0755 has 055 left after the mask and is narrowed to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return {};
    return dir;
}

int createFolderTree(const std::string& path, mode_t mode) {
    if (path.empty()) return ENOENT;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    std::size_t pos = 0;
    while (true) {
        // Searching from pos + 1 skips a leading slash: "/a/b" is made as "/a", then "/a/b".
        pos = path.find('/', pos + 1);
        std::string part = pos == std::string::npos ? path : path.substr(0, pos);
        if (!part.empty() && ::mkdir(part.c_str(), mode) != 0) {
            int err = errno;
            // EEXIST is normal for parents already there, and for a folder another process made
            // meanwhile.
            if (err != EEXIST) return err;
            if (::stat(part.c_str(), &st) != 0) return errno;
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        }
        if (pos == std::string::npos) return 0;
    }
}

} // namespace platform
