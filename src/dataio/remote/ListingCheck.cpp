/*
 * Compares items a run listed earlier with a fresh listing once the connection number has moved
 * on. Listing calls record a root with the number it was listed on; check finds the innermost root
 * around an item, refills that root's flat map if it belongs to another connection, and matches
 * the item against it. Unconfirmed puts are kept apart, by full path. Roots and puts are shared
 * state that the public calls touch only under the manager's hold.
 */
#include "dataio/remote/ListingCheck.h"

#include <algorithm>

#include "common/log/DebugLog.h"
#include "dataio/remote/RemoteRoute.h"
#include "net/ConnectionManager.h"
#include "platform/error/Win32Error.h"
#include "platform/fs/Copy.h"
#include "platform/path/Path.h"

namespace {

// The host and the path on the server in its plain form; false for anything else.
bool placeOf(const std::u16string& fullPath, std::u16string& host, std::u16string& path) {
    std::u16string rest;
    return remote_route::split(fullPath, host, rest) && platform::path::normalize(rest, path);
}

} // namespace

ListingCheck::Listed ListingCheck::Listed::of(const _DUVA_SYNC_ITEM& item) {
    Listed listed;
    listed.fullPath = item.fullPath.str();
    listed.there = !item.relativePath.empty();
    listed.folder = item.isFolder();
    listed.size = item.size;
    listed.time = item.time;
    return listed;
}

ListingCheck::ListingCheck(CConnectionManager& manager) : manager_(manager) {}

void ListingCheck::listed(const std::u16string& root) {
    auto held = manager_.hold();
    remember(root, manager_.connections());
}

void ListingCheck::listedBefore(const std::u16string& root) {
    auto held = manager_.hold();
    remember(root, 0);
}

void ListingCheck::remember(const std::u16string& root, std::uint64_t listedOn) {
    Root now;
    if (!placeOf(root, now.host, now.path)) return;
    now.listedOn = listedOn;
    for (Root& r : roots_) {
        if (r.host == now.host && r.path == now.path) {
            // Replacing the whole entry also drops its fresh listing: seenOn is 0 again and the
            // map is empty.
            r = std::move(now);
            return;
        }
    }
    roots_.push_back(std::move(now));
}

void ListingCheck::mayHavePut(const std::u16string& fullPath, std::uint64_t size) {
    auto held = manager_.hold();
    puts_[fullPath] = size;
}

ListingCheck::Root* ListingCheck::rootOf(const std::u16string& fullPath, std::u16string& below) {
    std::u16string host, path;
    if (!placeOf(fullPath, host, path)) return nullptr;
    Root* found = nullptr;
    for (Root& r : roots_) {
        std::u16string rel;
        // The root folder itself gives an empty rest and does not match, so check passes it
        // uncompared unless another root contains it.
        if (r.host != host || !platform::path::relative(path, r.path, rel) || rel.empty()) continue;
        // Matching roots all contain the same path, so the longer one is deeper: for /a/b/c, the
        // root /a/b wins over /a.
        if (!found || r.path.size() > found->path.size()) {
            found = &r;
            below = std::move(rel);
        }
    }
    return found;
}

HRESULT ListingCheck::listAfresh(Root& root) {
    constexpr const char16_t* kMethod = u" (ListingCheck::listAfresh)";
    SyncItemList items;
    RETURN_IF_FAILED(kMethod, manager_.getItemList(root.path, items, WIRE_DATA_FILES));
    // Cleared only after the request succeeded. A failure returns earlier with seenOn unchanged,
    // so the next check tries the listing again.
    root.seen.clear();
    // Without recursion: trees may be thousands of levels deep.
    std::vector<const SyncItemList*> pending{&items};
    while (!pending.empty()) {
        const SyncItemList* list = pending.back();
        pending.pop_back();
        for (const _DUVA_SYNC_ITEM& item : *list) {
            // same looks items up by the rest that rootOf computed, so both must spell the path
            // below the root alike.
            root.seen[item.relativePath.str()] = Seen{item.isFolder(), item.size, item.time};
            if (item.isFolder()) pending.push_back(&item.children);
        }
    }
    root.seenOn = manager_.connections();
    LOG_INF(kMethod, u"%s listed afresh on a connection it was not listed on, %llu items", root.path,
            static_cast<unsigned long long>(root.seen.size()));
    return S_OK;
}

bool ListingCheck::same(const Listed& item, const Root& root, const std::u16string& below) const {
    const auto found = root.seen.find(below);
    if (item.there) {
        return found != root.seen.end() && found->second.folder == item.folder &&
               (item.folder || (found->second.size == item.size && found->second.time == item.time));
    }
    if (found == root.seen.end()) return true;
    // Something is there where nothing was listed. Only a file of exactly the size noted passes:
    // with 500 noted, 500 found is accepted and 501 is not. The key is the full path as spelt, not
    // normalized.
    const auto put = puts_.find(item.fullPath);
    return !found->second.folder && put != puts_.end() && put->second == found->second.size;
}

HRESULT ListingCheck::check(const Listed& item) {
    constexpr const char16_t* kMethod = u" (ListingCheck::check)";
    auto held = manager_.hold();
    if (roots_.empty()) return S_OK;
    // A connection that is gone is made again first: what the caller does next goes on that one.
    if (HRESULT lost = manager_.resumeIfLost(); FAILED(lost)) return lost;
    // Read only after resumeIfLost, which may have changed the number; an earlier reading could
    // make an outdated root look current.
    const std::uint64_t now = manager_.connections();
    if (std::all_of(roots_.begin(), roots_.end(), [&](const Root& r) { return r.listedOn == now; })) return S_OK;
    std::u16string below;
    Root* root = rootOf(item.fullPath, below);
    if (!root || root->listedOn == now) return S_OK;
    // listedOn stays as it was, so later items under this root are still compared, but against the
    // map already filled for this connection.
    if (root->seenOn != now) RETURN_IF_FAILED(kMethod, listAfresh(*root));
    if (same(item, *root, below)) return S_OK;
    LOG_WRN(kMethod, u"%s is not as the run listed it before the connection was made again; it is left as it is",
            item.fullPath);
    return LOG_FAILED(kMethod, hresultFromWin32(platform::fs::kErrorSourceChanged));
}
