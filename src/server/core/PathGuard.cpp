#include "server/core/PathGuard.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error/Win32Error.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace p = platform::path;

std::u16string GuardedPath::full() const { return relative.empty() ? root : p::join(root, relative); }

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// A path of PATH_MAX bytes holds at most PATH_MAX / 2 names: the byte bound keeps every path
// within the depth that the file layer works below a root.
static_assert(PATH_MAX / 2 <= platform::fs::kMaxFolderDepth + 1);

HRESULT tooLong() { return hresultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE); }

// A name still to resolve; a name of a link's target must be there.
struct Step {
    std::string name;
    bool fromLink = false;
};

// Puts the names of `path` on the stack of steps, the first one on top.
void pushNames(std::string_view path, bool fromLink, std::vector<Step>& todo) {
    const std::size_t below = todo.size();
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) todo.push_back(Step{std::string(path.substr(start, end - start)), fromLink});
        start = end + 1;
    }
    std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(below), todo.end());
}

bool openPath(int at, const char* name, int flags, platform::UniqueFd& out) {
    int fd;
    do {
        fd = ::openat(at, name, flags | O_PATH | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    out.reset(fd);
    return true;
}

// The target of the link that `link` (opened with O_PATH | O_NOFOLLOW) is.
bool readLink(int link, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(link, "", buffer, sizeof buffer);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer)) return false;
    target.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

// The resolved path of the real folders `done` from the root and the names `rest` after them,
// which must be plain names of the path itself (they are not there yet).
HRESULT finish(const std::vector<std::string>& done, const std::vector<Step>& rest, std::u16string& resolved) {
    std::string out;
    for (const std::string& name : done) out += "/" + name;
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        if (it->fromLink || it->name == "." || it->name == "..") return E_ACCESSDENIED;
        if (it->name.size() > NAME_MAX) return tooLong();
        out += "/" + it->name;
    }
    if (out.empty()) out = "/";
    if (out.size() >= PATH_MAX) return tooLong();
    resolved = platform::fromUtf8(out);
    return S_OK;
}

} // namespace

HRESULT resolveServerPath(std::u16string_view path, std::u16string& resolved) {
    if (path.empty() || path.front() != p::kSep || path.find(u'\0') != std::u16string_view::npos) return E_ACCESSDENIED;
    // Every UTF-16 unit is a byte or more: too long a path is refused before it is converted.
    if (path.size() >= PATH_MAX) return tooLong();
    const std::string native = platform::toUtf8(path);
    if (native.size() >= PATH_MAX) return tooLong();

    // One name at a time, each looked up in the folder reached so far and links followed as
    // realpath follows them: each step costs the same whatever the path's length.
    std::vector<Step> todo;
    pushNames(native, false, todo);
    std::vector<std::string> done;
    platform::UniqueFd at;
    if (!openPath(AT_FDCWD, "/", O_DIRECTORY, at)) return E_ACCESSDENIED;
    int links = 0;
    while (!todo.empty()) {
        Step step = std::move(todo.back());
        todo.pop_back();
        if (step.name == ".") continue;
        if (step.name == "..") {
            if (done.empty()) continue;
            platform::UniqueFd parent;
            if (!openPath(at.get(), "..", O_DIRECTORY, parent)) return E_ACCESSDENIED;
            at = std::move(parent);
            done.pop_back();
            continue;
        }
        if (step.name.size() > NAME_MAX) return tooLong();
        platform::UniqueFd next;
        if (!openPath(at.get(), step.name.c_str(), O_NOFOLLOW, next)) {
            // What is not there yet may be named, as long as the path itself names it.
            if (errno != ENOENT || step.fromLink) return E_ACCESSDENIED;
            todo.push_back(std::move(step));
            return finish(done, todo, resolved);
        }
        struct stat st{};
        if (::fstat(next.get(), &st) != 0) return E_ACCESSDENIED;
        if (S_ISLNK(st.st_mode)) {
            std::string target;
            if (++links > kMaxLinks || !readLink(next.get(), target)) return E_ACCESSDENIED;
            if (target.front() == '/') {
                if (!openPath(AT_FDCWD, "/", O_DIRECTORY, at)) return E_ACCESSDENIED;
                done.clear();
            }
            pushNames(target, true, todo);
            continue;
        }
        done.push_back(std::move(step.name));
        if (S_ISDIR(st.st_mode)) {
            at = std::move(next);
            continue;
        }
        // Anything but a folder ends the path: nothing lies through it.
        if (!todo.empty()) return E_ACCESSDENIED;
    }
    return finish(done, todo, resolved);
}

HRESULT guardPath(std::u16string_view path, const std::vector<std::u16string>& roots, PathUse use,
                  GuardedPath& guarded) {
    std::u16string candidate;
    if (HRESULT hr = resolveServerPath(path, candidate); FAILED(hr)) return hr;
    bool found = false;
    std::u16string bestRoot;
    for (const std::u16string& root : roots) {
        std::u16string r;
        if (FAILED(resolveServerPath(root, r)) || !p::isInside(candidate, r)) continue;
        if (use == PathUse::Write && candidate == r) continue;
        if (!found || r.size() > bestRoot.size()) {
            bestRoot = std::move(r);
            found = true;
        }
    }
    if (!found) return E_ACCESSDENIED;
    std::u16string rel;
    if (candidate != bestRoot && !p::relative(candidate, bestRoot, rel)) return E_ACCESSDENIED;
    guarded.relative = std::move(rel);
    guarded.root = std::move(bestRoot);
    return S_OK;
}

HRESULT guardPath(std::u16string_view path, const std::vector<std::u16string>& roots, PathUse use,
                  std::u16string& resolved) {
    GuardedPath guarded;
    const HRESULT hr = guardPath(path, roots, use, guarded);
    if (FAILED(hr)) return hr;
    resolved = guarded.full();
    return S_OK;
}

HRESULT openGuardedRoot(const GuardedPath& path, platform::fs::RootFolder& root, std::u16string& rel) {
    if (path.relative.empty()) return platform::fs::openParentOfPath(path.root, root, rel);
    rel = path.relative;
    return platform::fs::RootFolder::open(path.root, root);
}

HRESULT openGuardedParent(const GuardedPath& path, platform::UniqueFd& folder, std::u16string& name) {
    if (path.relative.empty()) return E_ACCESSDENIED;
    platform::fs::RootFolder root;
    HRESULT hr = platform::fs::RootFolder::open(path.root, root);
    if (FAILED(hr)) return hr;
    std::string native;
    hr = root.openParent(path.relative, folder, native);
    if (FAILED(hr)) return hr;
    name = platform::fromUtf8(native);
    return S_OK;
}
