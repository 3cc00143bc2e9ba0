/*
 * Turns the account list into places to clean, each made of an anchor and the names below it.
 * collect does the work for both public functions: it reads the accounts, checks each home through
 * anchorOf and appends the fixed names it was given. The split matters later, because the anchor
 * is opened as it stands while the names below it are walked separately.
 */
#include "cleanup/UserPaths.h"

#include <cstdio>

#include "common/ProductNames.h"
#include "platform/folders/KnownFolders.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace {

using platform::fromUtf8;
using platform::toUtf8;

// The home below the root. A home that is not absolute or steps out through ".." could name a
// place outside the root; such accounts are left alone.
bool anchorOf(const SweeproEnvironment& env, const LocalUser& user, std::string& anchor) {
    std::u16string home = fromUtf8(user.home);
    if (home.empty() || home.front() != u'/') return false;
    // The leading slash goes, so that "/home/ann" becomes "home/ann" and can be joined to the
    // root. A home of just "/" would leave nothing to check.
    std::u16string rel = platform::path::trimTrailing(home).substr(1);
    if (!rel.empty() && !platform::path::isSafeRelative(rel)) return false;
    anchor = toUtf8(platform::path::join(fromUtf8(env.root), rel));
    return true;
}

// The names of `folder` below `home`, both as the known-folder functions give them.
std::vector<std::string> namesBelow(const std::string& home, const std::string& folder) {
    std::u16string rel;
    std::vector<std::string> names;
    if (platform::path::relative(fromUtf8(folder), fromUtf8(home), rel))
        for (const auto& n : platform::path::split(rel)) names.push_back(toUtf8(n));
    return names;
}

// Fails only when the accounts cannot be read. `out` is cleared first, so a failed call leaves no
// places from an earlier one.
HRESULT collect(const SweeproEnvironment& env, const std::vector<std::string>& tail, bool underAppData,
                std::vector<UserPlace>& out) {
    out.clear();
    std::vector<LocalUser> users;
    if (FAILED(enumLocalUsers(env, users))) return E_FAIL;
    for (auto& user : users) {
        UserPlace place;
        // One unusable home costs only that account; the others are still collected.
        if (!anchorOf(env, user, place.anchor)) {
            std::fprintf(stderr, "Skipped account %s: its home folder \"%s\" is not a plain absolute path\n",
                         user.name.c_str(), user.home.c_str());
            continue;
        }
        const std::string home = toUtf8(platform::path::trimTrailing(fromUtf8(user.home)));
        // Both paths are taken without the root, since the anchor already contains it and only the
        // names between them are wanted. Home "/home/ann" with "/home/ann/.local/share" gives
        // ".local" and "share".
        if (underAppData) place.below = namesBelow(home, platform::localAppDataFolderFor(home));
        place.below.insert(place.below.end(), tail.begin(), tail.end());
        // The account is moved only now, after its name and home were last read above.
        place.user = std::move(user);
        out.push_back(std::move(place));
    }
    return S_OK;
}

} // namespace

std::string UserPlace::path() const {
    std::u16string p = fromUtf8(anchor);
    for (const auto& n : below) p = platform::path::join(p, fromUtf8(n));
    return toUtf8(p);
}

// Joins the same names as path() but starts from nothing, so the anchor does not appear in the
// result.
std::u16string UserPlace::relative() const {
    std::u16string rel;
    for (const auto& n : below) rel = platform::path::join(rel, fromUtf8(n));
    return rel;
}

HRESULT getUserHivePaths(const SweeproEnvironment& env, std::vector<UserPlace>& hives) {
    // The hive hangs directly below the home, so the application data folder is not looked up.
    return collect(env, {".config", product::kMaker, "registry.db"}, false, hives);
}

HRESULT getUserRestoreFolders(const SweeproEnvironment& env, const std::u16string& product,
                              std::vector<UserPlace>& folders) {
    return collect(env, {product::kMaker, toUtf8(product), product::kVersionFolder, "RestorePoint"}, true, folders);
}
