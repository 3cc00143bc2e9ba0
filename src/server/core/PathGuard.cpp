#include "server/core/PathGuard.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/error/Win32Error.h"
#include "platform/fs/FileInfo.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace p = platform::path;

std::u16string GuardedPath::full() const { return relative.empty() ? root : p::join(root, relative); }

HRESULT resolveServerPath(std::u16string_view path, std::u16string& resolved) {
    if (path.empty() || path.front() != p::kSep || path.find(u'\0') != std::u16string_view::npos) return E_ACCESSDENIED;
    const std::vector<std::u16string> names = p::split(path);
    std::vector<std::string> parts;
    for (const std::u16string& c : names) parts.push_back(platform::toUtf8(c));

    // The longest prefix that exists, links followed.
    std::u16string resolvedBase;
    std::size_t existing = parts.size();
    for (;; --existing) {
        std::u16string prefix;
        for (std::size_t i = 0; i < existing; ++i) prefix += u"/" + names[i];
        if (SUCCEEDED(platform::fs::resolvePath(prefix.empty() ? u"/" : prefix, resolvedBase))) break;
        if (existing == 0) return E_ACCESSDENIED;
    }
    const std::string base = platform::toUtf8(resolvedBase);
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
                  GuardedPath& guarded) {
    std::u16string candidate;
    if (FAILED(resolveServerPath(path, candidate))) return E_ACCESSDENIED;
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
