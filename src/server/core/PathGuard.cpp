#include "server/core/PathGuard.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/error/Win32Error.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace p = platform::path;

namespace {

// realpath(3) of a native path; false when it cannot be resolved.
bool realPath(const std::string& path, std::string& out) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    out = resolved;
    std::free(resolved);
    return true;
}

} // namespace

HRESULT resolveServerPath(std::u16string_view path, std::u16string& resolved) {
    if (path.empty() || path.front() != p::kSep || path.find(u'\0') != std::u16string_view::npos) return E_ACCESSDENIED;
    std::vector<std::string> parts;
    for (const std::u16string& c : p::split(path)) parts.push_back(platform::toUtf8(c));

    // The longest prefix that exists, links followed.
    std::string base;
    std::size_t existing = parts.size();
    for (;; --existing) {
        std::string prefix;
        for (std::size_t i = 0; i < existing; ++i) prefix += "/" + parts[i];
        if (realPath(prefix.empty() ? "/" : prefix, base)) break;
        if (existing == 0) return E_ACCESSDENIED;
    }
    // The rest must be names of things that are not there: a name that is there but could not
    // be followed (a dangling link, a loop, a file on the way) names nothing we could check.
    std::string out = base;
    for (std::size_t i = existing; i < parts.size(); ++i) {
        if (parts[i] == "." || parts[i] == "..") return E_ACCESSDENIED;
        out += (out == "/" ? "" : "/") + parts[i];
        if (i == existing) {
            struct stat st{};
            if (::lstat(out.c_str(), &st) == 0 || errno != ENOENT) return E_ACCESSDENIED;
        }
    }
    resolved = platform::fromUtf8(out);
    return S_OK;
}

HRESULT guardPath(std::u16string_view path, const std::vector<std::u16string>& roots, PathUse use,
                  std::u16string& resolved) {
    std::u16string candidate;
    if (FAILED(resolveServerPath(path, candidate))) return E_ACCESSDENIED;
    for (const std::u16string& root : roots) {
        std::u16string r;
        if (FAILED(resolveServerPath(root, r)) || !p::isInside(candidate, r)) continue;
        if (use == PathUse::Write && candidate == r) continue;
        resolved = std::move(candidate);
        return S_OK;
    }
    return E_ACCESSDENIED;
}

HRESULT openResolvedParent(const std::u16string& resolved, platform::UniqueFd& folder, std::u16string& name) {
    std::vector<std::u16string> parts = p::split(resolved);
    if (parts.empty()) return E_ACCESSDENIED;
    platform::UniqueFd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return E_ACCESSDENIED;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string part = platform::toUtf8(parts[i]);
        platform::UniqueFd next(::openat(fd.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) return errno == ENOENT ? hresultFromWin32(win32::ERROR_PATH_NOT_FOUND) : E_ACCESSDENIED;
        fd = std::move(next);
    }
    folder = std::move(fd);
    name = parts.back();
    return S_OK;
}
