// Where restore points lie and how they are listed.
#include <algorithm>
#include <set>
#include <vector>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "common/settings/SettingsPath.h"
#include "engine/restore/RestoreInternal.h"
#include "engine/restore/RestorePoint.h"
#include "platform/fs/Listing.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/Tree.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"

namespace p = platform::path;

namespace {

// Shared by the client and server roots, which differ only in the `settings` function that finds
// the base folder. The path is built in a local, so `path` changes only once the folder is known
// to exist.
HRESULT restoreRootBelow(HRESULT (*settings)(std::u16string&), const char16_t* method, std::u16string& path) {
    std::u16string folder;
    HRESULT hr = settings(folder);
    if (SUCCEEDED(hr)) {
        folder = p::join(folder, u"RestorePoint");
        hr = restore_detail::ensureFolder(folder);
    }
    RETURN_IF_FAILED(method, hr);
    path = std::move(folder);
    return S_OK;
}

// The name must be longer than the extension, so a file called just ".REP", which has no stamp,
// does not count. The comparison is case-sensitive.
bool isDescriptionName(const platform::fs::DirEntry& entry) {
    const std::u16string_view ext = CRestorePoint::kExtension;
    return entry.type == platform::fs::EntryType::File && entry.name.size() > ext.size() &&
           std::u16string_view(entry.name).substr(entry.name.size() - ext.size()) == ext;
}

// Point folders without their description: a run was killed while it saved copies into them.
// Their bytes were never counted (a point counts once its description is written), so they
// go without touching "CURRENT SIZE". A run that still fills its folder holds its lock.
void removeOrphanFolders(const std::u16string& taskFolder) {
    platform::fs::RootFolder folder;
    std::vector<platform::fs::DirEntryInfo> entries;
    // A failure ends only the cleanup; `loadRestorePoint` goes on to list the same folder and
    // returns its own result.
    if (FAILED(platform::fs::RootFolder::open(taskFolder, folder)) ||
        FAILED(platform::fs::listFolderInfo(folder, u"", entries)))
        return;
    // Only names are compared, so a damaged description still protects its folder. "17.REP" has
    // six characters; cutting off four leaves the stamp "17".
    std::set<std::u16string> described;
    for (const auto& entry : entries)
        if (isDescriptionName(entry)) described.insert(entry.name.substr(0, entry.name.size() - CRestorePoint::kExtension.size()));
    for (const auto& entry : entries) {
        // Links and folders with other names are left alone, since only a stamp-named real folder
        // can be a leftover point.
        if (entry.type != platform::fs::EntryType::Folder || entry.isLink || !restore_detail::isStampName(entry.name) ||
            described.count(entry.name) != 0)
            continue;
        // Declared inside the loop so that it lives until the delete below is done and is then
        // released before the next folder.
        platform::UniqueFd lock;
        if (restore_detail::pointFolderInUse(folder.fd(), platform::toUtf8(entry.name), lock)) continue;
        // A failed delete is logged like a successful one, and the loop carries on with the
        // remaining folders.
        HRESULT hr = platform::fs::deleteTree(folder, entry.name);
        LOG_WRN(u" (CRestorePoint::loadRestorePoint)", u"Removed a point folder without description: %s (%x)",
                p::join(taskFolder, entry.name), static_cast<unsigned>(hr));
    }
}

// `std::list::sort` is stable, so points with equal creation times keep the order in which the
// callers added them.
void sortOldestFirst(RestorePointList& points) {
    points.sort([](const CRestorePoint& a, const CRestorePoint& b) { return a.creationTime() < b.creationTime(); });
}

} // namespace

HRESULT CRestorePoint::getRestoreRoot(std::u16string& path) {
    return restoreRootBelow(&getDuvaSettingsPath, u" (CRestorePoint::getRestoreRoot)", path);
}

HRESULT CRestorePoint::getSrvRestoreRoot(std::u16string& path) {
    return restoreRootBelow(&getKRELSettingsPath, u" (CRestorePoint::getSrvRestoreRoot)", path);
}

// Only composes the path. `_backupRemain` creates the folder when it keeps a description, so code
// that lists it must expect it to be missing.
HRESULT CRestorePoint::getRemainFolder(std::u16string& path) {
    std::u16string settings;
    HRESULT hr = getDuvaSettingsPath(settings);
    if (FAILED(hr)) return hr;
    path = p::join(settings, u"RemainRestorePoint");
    return S_OK;
}

HRESULT CRestorePoint::checkRestorePointExist(std::uint32_t taskNo, std::int32_t& exists) {
    exists = 0;
    std::u16string root;
    HRESULT hr = getRestoreRoot(root);
    if (FAILED(hr)) return hr;
    std::vector<platform::fs::DirEntry> entries;
    // The number is padded to at least four digits: task 7 uses "0007", task 12345 uses "12345".
    // All users of the task folder must format it the same way.
    hr = platform::fs::listFolder(p::join(root, platform::format(u"%04d", taskNo)), entries);
    if (FAILED(hr)) return hr;
    // Judged by file name without loading anything, so a damaged description gives 1 even though
    // `loadRestorePoint` would leave it out.
    exists = std::any_of(entries.begin(), entries.end(), isDescriptionName) ? 1 : 0;
    return S_OK;
}

HRESULT CRestorePoint::loadRestorePoint(RestorePointList& points, std::uint32_t taskNo) {
    // Cleared here because `enumRestorePoint` only appends; this also makes the list empty on
    // every failure below.
    points.clear();
    std::u16string root;
    HRESULT hr = getRestoreRoot(root);
    if (FAILED(hr)) return hr;
    const std::u16string taskFolder = p::join(root, platform::format(u"%04d", taskNo));
    removeOrphanFolders(taskFolder);
    return enumRestorePoint(taskFolder, points);
}

HRESULT CRestorePoint::enumRestorePoint(std::u16string_view folder, RestorePointList& points) {
    std::vector<platform::fs::DirEntry> entries;
    HRESULT hr = platform::fs::listFolder(folder, entries);
    if (FAILED(hr)) return hr;
    std::vector<std::u16string> names;
    for (const auto& entry : entries)
        if (isDescriptionName(entry)) names.push_back(entry.name);
    // Means no description files at all. If there are some but none can be loaded, the result is
    // still `S_OK` with nothing added.
    if (names.empty()) return E_FILE_NOT_FOUND;
    // Name order first, so that points of one second keep a stable order.
    std::sort(names.begin(), names.end());
    for (const std::u16string& name : names) {
        try {
            // When the constructor throws, `emplace_back` leaves the list as it was, so one bad
            // file costs only its own entry.
            points.emplace_back(p::join(folder, name));
        } catch (HRESULT code) {
            // Logged by the load; a damaged description stays on disk and out of the list.
            (void)code;
        }
    }
    sortOldestFirst(points);
    return S_OK;
}

HRESULT CRestorePoint::loadAllRestorePoint(RestorePointList& points) {
    std::u16string root;
    HRESULT hr = getRestoreRoot(root);
    if (FAILED(hr)) return hr;
    std::vector<platform::fs::DirEntry> entries;
    RETURN_IF_FAILED(u" (CRestorePoint::loadAllRestorePoint)", platform::fs::listFolder(root, entries));
    // Folder order decides between points of different tasks with equal creation times, so it must
    // not depend on the order the file system lists them in.
    std::sort(entries.begin(), entries.end(),
              [](const platform::fs::DirEntry& a, const platform::fs::DirEntry& b) { return a.name < b.name; });
    for (const auto& entry : entries)
        if (entry.type == platform::fs::EntryType::Folder && !entry.isLink)
            enumRestorePoint(p::join(root, entry.name), points);
    sortOldestFirst(points);
    return S_OK;
}

// Expects the list oldest first, as the loaders leave it, because the new order comes from a plain
// reversal. Times 10, 20, 30 with `time` 20 become 30, 20; a second call would turn them round
// again.
void pruneRestorePointList(RestorePointList& points, std::int64_t time) {
    points.remove_if([time](const CRestorePoint& point) { return point.creationTime() < time; });
    points.reverse();
}
