/*
 * Remembers how configured roots resolve, each with its deepest existing folder held open, so that
 * a path below one is resolved by walking just the names after it. guard() first resolves the
 * path, from a kept place if one holds it and by resolveServerPath otherwise, then brings the
 * roots up to date and compares. A kept place is looked at again on disk once per request, which
 * relies on beginRequest() being called before each request's lookups. The folder reached by the
 * last successful walk stays open for openParent(), which can hand it out once instead of walking
 * again.
 */
#include "server/core/PathGuardCache.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace {

// Places are few (the shares, the client's restore folder, its mail files); beyond this many
// the configuration changed a lot, and the old ones go.
constexpr std::size_t kMaxPlaces = 64;

// The names of an absolute path, empty ones left out; false when one is "." or "..".
bool plainNames(std::u16string_view path, std::vector<std::string>& names) {
    // On false the list may hold the names before the "." or "..", so callers must not use it
    // then.
    names.clear();
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find(u'/', start);
        if (end == std::u16string_view::npos) end = path.size();
        const std::u16string_view name = path.substr(start, end - start);
        if (name == u"." || name == u"..") return false;
        if (!name.empty()) names.push_back(platform::toUtf8(name));
        start = end + 1;
    }
    return true;
}

// The first `count` names as an absolute path; a count of 0 gives "/".
std::u16string joined(const std::vector<std::string>& names, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += "/" + names[i];
    return platform::fromUtf8(out.empty() ? "/" : out);
}

// stat follows links, so this asks where the path leads now. Device and inode identify the folder,
// and the descriptor held in the anchor keeps that inode number from being reused for another one.
bool sameFolder(const std::u16string& path, std::uint64_t device, std::uint64_t inode) {
    struct stat st{};
    return ::stat(platform::toUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_dev) == device && static_cast<std::uint64_t>(st.st_ino) == inode;
}

// Whether `path` is `prefix` or lies below it, by whole names; the rest after it.
bool below(std::u16string_view path, const std::u16string& prefix, std::u16string_view& rest) {
    // The root needs its own case: its prefix already ends in the separator, so the test below
    // would look for a second '/' in "/data". The path must not be empty here, since substr(1)
    // would throw.
    if (prefix == u"/") {
        rest = path.substr(1);
        return true;
    }
    // The character after the prefix must be a separator: "/data/ab" starts with "/data/a" but
    // does not lie below it.
    if (path.substr(0, prefix.size()) != prefix || (path.size() > prefix.size() && path[prefix.size()] != u'/'))
        return false;
    rest = path.substr(prefix.size());
    return true;
}

} // namespace

// Rebuilds a place from its given path. Every early return leaves resolved, anchor or anchorGiven
// empty, which kept() reads as not reusable. Example: with "/srv/link" leading to "/data" and
// nothing named "new" there, "/srv/link/new" gives anchorResolved "/data", missing {"new"} and
// anchorGiven "/srv/link".
void PathGuardCache::fill(Place& place) {
    place.resolved.clear();
    place.anchor = platform::fs::RootFolder();
    place.anchorGiven.clear();
    place.anchorResolved.clear();
    place.missing.clear();
    if (FAILED(resolveServerPath(place.given, place.resolved))) {
        place.resolved.clear();
        return;
    }
    std::vector<std::string> names, given;
    if (!plainNames(place.resolved, names)) return;
    // The deepest folder of it that is there.
    std::size_t there = names.size() + 1;
    // Tries the whole path first, then one name less each time, down to "/" at 0. If even that
    // fails, the decrement wraps `there` to the largest value, which the test after the loop
    // catches.
    while (there-- > 0) {
        if (SUCCEEDED(platform::fs::RootFolder::open(joined(names, there), place.anchor))) break;
    }
    if (there > names.size() || !place.anchor.valid()) return;
    struct stat st{};
    if (::fstat(place.anchor.fd(), &st) != 0) {
        place.anchor = platform::fs::RootFolder();
        return;
    }
    place.device = static_cast<std::uint64_t>(st.st_dev);
    place.inode = static_cast<std::uint64_t>(st.st_ino);
    place.anchorResolved = joined(names, there);
    place.missing.assign(names.begin() + static_cast<std::ptrdiff_t>(there), names.end());
    // The given path less the missing names, which it must end with (they are plain names of it).
    if (!plainNames(place.given, given) || given.size() < place.missing.size() ||
        !std::equal(place.missing.begin(), place.missing.end(), given.end() - static_cast<std::ptrdiff_t>(place.missing.size())))
        return;
    // Reached only when the given path ends in the missing names. Otherwise, as with a ".." in it,
    // anchorGiven stays empty and check() fills the place again at each use.
    place.anchorGiven = joined(given, given.size() - place.missing.size());
}

// Both spellings of the anchor must still lead to the folder held open: the given one shows a link
// that was redirected, the resolved one a folder that was renamed or replaced.
bool PathGuardCache::stillValid(const Place& place) {
    if (!kept(place)) return false;
    if (!sameFolder(place.anchorGiven, place.device, place.inode)) return false;
    if (place.anchorResolved != place.anchorGiven && !sameFolder(place.anchorResolved, place.device, place.inode))
        return false;
    if (place.missing.empty()) return true;
    struct stat st{};
    // Only the first missing name matters, as the others would lie below it. Once it exists it
    // could be a link, so the stored resolution no longer counts; an error other than ENOENT
    // proves nothing and also counts as changed.
    return ::fstatat(place.anchor.fd(), place.missing.front().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
           errno == ENOENT;
}

// Finds a place by the exact text given, so two spellings of one folder are two places. Adding one
// may drop all the others, so a reference from an earlier call must not be used after it.
PathGuardCache::Place& PathGuardCache::place(const std::u16string& given) {
    for (Place& p : places_)
        if (p.given == given) return p;
    if (places_.size() >= kMaxPlaces) places_.clear();
    lastFolder_.reset();
    places_.push_back(Place{});
    places_.back().given = given;
    fill(places_.back());
    return places_.back();
}

void PathGuardCache::beginRequest() {
    // Makes the `checked` mark of every place out of date, so current() goes to the disk again for
    // each one on its next use.
    ++request_;
    lastFolder_.reset();
}

bool PathGuardCache::current(Place& place) {
    if (place.checked == request_) return true;
    if (!stillValid(place)) return false;
    place.checked = request_;
    return true;
}

bool PathGuardCache::kept(const Place& place) {
    return !place.resolved.empty() && place.anchor.valid() && !place.anchorGiven.empty();
}

bool PathGuardCache::check(const std::vector<std::u16string>& roots) {
    // A place that cannot be kept is resolved again at each use; one that moved makes every
    // kept one resolved again with it.
    bool moved = false;
    for (const std::u16string& root : roots) {
        Place& p = place(root);
        if (!kept(p))
            fill(p);
        else if (!current(p))
            moved = true;
    }
    if (moved) {
        lastFolder_.reset();
        for (Place& each : places_) fill(each);
    }
    return !moved;
}

// The result is empty when the root cannot be resolved. It refers into the kept place, so it must
// be copied if it has to outlast further calls that add or refill places.
const std::u16string& PathGuardCache::resolvedRoot(const std::u16string& root) {
    check({root});
    return place(root).resolved;
}

// False means only that the kept places cannot answer, not that the path is refused; resolve()
// then takes the full way. With "/srv/share" kept as "/data/share", "/srv/share/a/b" opens "a"
// below the anchor, looks up "b" there and gives "/data/share/a/b".
bool PathGuardCache::resolveBelow(std::u16string_view path, std::u16string& resolved) {
    if (path.empty() || path.front() != u'/' || path.find(u'\0') != std::u16string_view::npos) return false;
    // The kept place that holds the path most closely, by either of its paths.
    Place* best = nullptr;
    std::u16string_view rest;
    for (Place& p : places_) {
        // A place with missing names is passed over, because its anchor is a folder above it and
        // not the place itself.
        if (!p.missing.empty() || !kept(p)) continue;
        for (const std::u16string* prefix : {&p.anchorGiven, &p.anchorResolved}) {
            std::u16string_view r;
            // The shortest rest wins: for "/srv/share/a", the place "/srv" leaves "/share/a" and
            // "/srv/share" leaves "/a", so the second is taken and fewer names are walked.
            if (below(path, *prefix, r) && (!best || r.size() < rest.size())) {
                best = &p;
                rest = r;
            }
        }
    }
    if (!best || !current(*best)) return false;
    std::vector<std::string> names;
    if (!plainNames(rest, names)) return false;
    for (const std::string& name : names)
        if (name.size() > NAME_MAX) return false;
    platform::UniqueFd folder;
    if (!names.empty()) {
        // Every folder on the way a real one now, and the last name no link.
        if (FAILED(best->anchor.openNames(names.data(), names.size() - 1, folder, false))) return false;
        struct stat st{};
        // A last name that does not exist yet is accepted, so a path about to be created resolves
        // too. A link has to be followed, which the full resolution does.
        if (::fstatat(folder.get(), names.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? S_ISLNK(st.st_mode)
                                                                                         : errno != ENOENT)
            return false;
    }
    std::string out = platform::toUtf8(best->anchorResolved);
    // Emptied so that adding "/" and a name does not give "//name"; put back below when there are
    // no names.
    if (out == "/") out.clear();
    std::string parent;
    for (const std::string& name : names) {
        parent = out;
        out += "/" + name;
    }
    if (out.empty()) out = "/";
    if (out.size() >= PATH_MAX) return false;
    resolved = platform::fromUtf8(out);
    // No folder was opened when the path is the place itself, so nothing is remembered for
    // openParent() then.
    if (folder.valid()) {
        lastFolder_ = std::move(folder);
        lastFolderPath_ = platform::fromUtf8(parent.empty() ? "/" : parent);
        lastName_ = platform::fromUtf8(names.back());
    }
    return true;
}

HRESULT PathGuardCache::openParent(const GuardedPath& path, platform::UniqueFd& folder, std::u16string& name) {
    if (lastFolder_.valid() && !path.relative.empty()) {
        const std::u16string full = path.full();
        // Parent and name must both match, so the folder of another path is never given out.
        // Moving it out empties lastFolder_, and a second call for the same path opens the parent
        // anew.
        if (platform::path::parent(full) == lastFolderPath_ && platform::path::name(full) == lastName_) {
            folder = std::move(lastFolder_);
            name = lastName_;
            return S_OK;
        }
    }
    return openGuardedParent(path, folder, name);
}

HRESULT PathGuardCache::resolve(std::u16string_view path, std::u16string& resolved) {
    // Dropped before anything else, so that a path resolved the full way leaves no folder of an
    // earlier path behind.
    lastFolder_.reset();
    if (resolveBelow(path, resolved)) return S_OK;
    return resolveServerPath(path, resolved);
}

HRESULT PathGuardCache::guard(std::u16string_view path, const std::vector<std::u16string>& roots, PathUse use,
                              GuardedPath& guarded) {
    std::u16string candidate;
    if (HRESULT hr = resolve(path, candidate); FAILED(hr)) return hr;
    return guardResolved(candidate, roots, use, guarded);
}

HRESULT PathGuardCache::guardResolved(const std::u16string& candidate, const std::vector<std::u16string>& roots,
                                      PathUse use, GuardedPath& guarded) {
    // Must come before the roots are read below: it refills places that moved, and the loop would
    // otherwise copy their old resolved paths.
    check(roots);
    std::vector<std::u16string> resolvedRoots;
    resolvedRoots.reserve(roots.size());
    for (const std::u16string& root : roots) resolvedRoots.push_back(place(root).resolved);
    return ::guardResolved(candidate, resolvedRoots, use, guarded);
}

HRESULT PathGuardCache::guard(std::u16string_view path, const std::vector<std::u16string>& roots, PathUse use,
                              std::u16string& resolved) {
    GuardedPath guarded;
    const HRESULT hr = guard(path, roots, use, guarded);
    if (FAILED(hr)) return hr;
    resolved = guarded.full();
    return S_OK;
}
