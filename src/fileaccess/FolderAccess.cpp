#include "fileaccess/FolderAccess.h"

#include <cerrno>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/ResultCodes.h"
#include "fileaccess/Guard.h"
#include "fileaccess/ItemTime.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/FolderChain.h"
#include "platform/fs/Listing.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/TempFile.h"
#include "platform/fs/Trash.h"
#include "platform/fs/Tree.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace fs = platform::fs;
namespace path = platform::path;

namespace {

// Frees a record and everything below it, without recursion (trees may be thousands deep).
void freeItem(_DUVA_FILE_ITEM* item) {
    std::vector<_DUVA_FILE_ITEM*> pending{item};
    while (!pending.empty()) {
        _DUVA_FILE_ITEM* next = pending.back();
        pending.pop_back();
        for (auto& child : next->children) {
            if (child) pending.push_back(std::exchange(child, nullptr));
        }
        delete next;
    }
}

// What one listing does besides listing.
enum class ListingKind {
    Plain,     // enumFolder: links to folders are left out
    ForARun,   // enumFolderWithInfo: details read; links to folders kept as records; stale temps go
};

// A record's attributes, and a file's last-write time and size, from the look the listing
// took: the same values and failures as asking CFolderAccess::getAttributes (a folder) or
// CFileAccess::getAttributes, getLastWriteTime and getSize (a file) for them.
HRESULT fillDetails(const fs::DirEntryInfo& entry, _DUVA_FILE_ITEM& record) {
    HRESULT hr = entry.status;
    if (record.kind == 0) {
        // What CFileAccess takes for "no such file".
        if (hr == E_FILE_NOT_FOUND || hr == E_PATH_NOT_FOUND || (SUCCEEDED(hr) && entry.info.type == fs::EntryType::Folder))
            hr = E_FAIL;
    }
    if (FAILED(hr)) return hr;
    record.attributes = entry.attributes;
    if (record.kind == 0) {
        record.time = KVFILETIME::fromTicks(entry.info.lastWriteTime);
        record.size = entry.info.size;
    }
    return S_OK;
}

// One folder of the walk: its entries, the next one to take, and the list its records go to.
struct Level {
    std::vector<fs::DirEntryInfo> entries;
    std::size_t next = 0;
    FileItemList* out = nullptr;
    std::u16string path;
    SharedText fullPart, relativePart;   // the paths of its records up to their names
};

// A record's paths and name: the folder's parts, made once per folder, and the name once.
void fillNames(_DUVA_FILE_ITEM& record, Level& level, std::size_t baseLength, const std::u16string& name,
               TextArena& names) {
    if (level.fullPart.empty()) {
        std::u16string full = level.path;
        if (full.empty() || full.back() != path::kSep) full += path::kSep;
        if (full.size() > baseLength) level.relativePart = SharedText(std::u16string_view(full).substr(baseLength));
        level.fullPart = SharedText(full);
    }
    record.name = names.make(name);
    record.fullPath = ItemPath(level.fullPart, record.name);
    record.relativePath = ItemPath(level.relativePart, record.name);
}

// Lists the folder the chain is in into a new level; a run's listing also removes the temp
// files that their writers left behind.
HRESULT openLevel(fs::FolderChain& chain, ListingKind kind, std::u16string path, FileItemList& out,
                  std::vector<Level>& levels) {
    const int fd = chain.current();
    if (fd < 0) return fs::resolveError(errno);
    Level level;
    level.out = &out;
    level.path = std::move(path);
    std::vector<std::string> temps;
    HRESULT hr = fs::listFolderInfo(fd, level.path, level.entries, kind == ListingKind::ForARun ? &temps : nullptr);
    if (FAILED(hr)) return hr;
    if (!temps.empty()) fs::removeStaleTemps(fd, temps.data(), temps.size());
    levels.push_back(std::move(level));
    return S_OK;
}

// The whole tree below `root`, depth first, without recursion: each folder is entered through
// its parent's descriptor, never through a link, and never deeper than the file layer's bound.
// The cancel flag is read before each entry at every depth.
HRESULT listTree(const char16_t* method, ListingKind kind, const std::u16string& root, const std::u16string& base,
                 FileItemList& items, const std::atomic<std::int32_t>& cancel) {
    std::u16string r = path::trimTrailing(root), b = path::trimTrailing(base);
    if (r.empty() || b.empty() || !path::isInside(r, b)) return LOG_FAILED(method, E_FAIL);
    const std::size_t baseLength = b == u"/" ? 1 : b.size() + 1;

    fs::RootFolder top;
    platform::UniqueFd topFd;
    HRESULT hr = fs::RootFolder::open(r, top);
    if (hr == hresultFromWin32(win32::ERROR_DIRECTORY)) hr = E_PATH_NOT_FOUND;
    if (SUCCEEDED(hr)) hr = top.openFolder(u"", topFd, true);
    RETURN_IF_FAILED(method, hr);
    fs::FolderChain chain(topFd.get());
    std::vector<Level> levels;
    RETURN_IF_FAILED(method, openLevel(chain, kind, r, items, levels));

    HRESULT firstReadFailure = S_OK;   // the first record whose details could not be read
    TextArena names;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            chain.leave();
            continue;
        }
        if (cancel.load() != 0) return LOG_FAILED(method, S_CANCELLED_LISTING);
        const fs::DirEntryInfo& e = level.entries[level.next++];
        const bool isFolder = e.type == fs::EntryType::Folder;
        const bool folderLink = isFolder && e.isLink;
        if (folderLink && kind == ListingKind::Plain) continue;
        std::unique_ptr<_DUVA_FILE_ITEM> item(new (std::nothrow) _DUVA_FILE_ITEM);
        if (!item) return LOG_FAILED(method, E_POINTER);
        fillNames(*item, level, baseLength, e.name, names);
        item->kind = isFolder ? 1 : 0;
        if (kind == ListingKind::ForARun) {
            HRESULT read = fillDetails(e, *item);
            if (FAILED(read) && firstReadFailure == S_OK) {
                LOG_FAILED(method, read);
                firstReadFailure = read;
            }
        }
        level.out->push_back(nullptr);
        _DUVA_FILE_ITEM* record = item.release();
        level.out->back() = record;
        // A link to a folder is never entered: its record (a run's listing) has no children.
        if (!isFolder || folderLink) continue;
        if (chain.depth() >= fs::kMaxFolderDepth) {
            LOG_ERR(method, u"Folders nest deeper than %d levels: %s", static_cast<int>(fs::kMaxFolderDepth),
                    record->fullPath.str());
            return LOG_FAILED(method, hresultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE));
        }
        // Swapped for a link, or gone, since the folder was read: the listing cannot be whole.
        if (int err = chain.enter(platform::toUtf8(e.name))) return LOG_FAILED(method, fs::resolveError(err));
        RETURN_IF_FAILED(method, openLevel(chain, kind, record->fullPath.str(), record->children, levels));
    }
    if (FAILED(firstReadFailure)) LOG_FAILED(method, firstReadFailure);
    return firstReadFailure;
}

} // namespace

CFolderAccess::CFolderAccess() : m_cancel(0) {}
CFolderAccess::~CFolderAccess() = default;
CFolderAccess::CFolderAccess(const CFolderAccess& other) : m_cancel(other.m_cancel.load()) {}
CFolderAccess& CFolderAccess::operator=(const CFolderAccess& other) {
    m_cancel.store(other.m_cancel.load());
    return *this;
}

HRESULT CFolderAccess::create(const std::u16string& path) {
    return dorvik::guarded(u" (CFolderAccess::create)", [&]() -> HRESULT {
        if (fs::exists(path)) {
            // An existing folder is what was asked for; the line with code 0 still tells of it.
            if (fs::isFolder(path)) return LOG_FAILED(u" (CFolderAccess::create)", S_OK);
            return LOG_FAILED(u" (CFolderAccess::create)", E_ALREADY_EXISTS);
        }
        return LOG_IF_FAILED(u" (CFolderAccess::create)", fs::createFolder(path));
    });
}

HRESULT CFolderAccess::createPath(const std::u16string& path) {
    return dorvik::guarded(u" (CFolderAccess::createPath)", [&]() -> HRESULT {
        if (path.empty()) return LOG_FAILED(u" (CFolderAccess::createPath)", E_FAIL);
        std::u16string p = path;
        if (p.size() > 1 && p.back() == path::kSep) p.pop_back();
        if (fs::isFolder(p)) return S_OK;
        std::u16string parent = path::parent(p);
        if (parent.empty()) return LOG_FAILED(u" (CFolderAccess::createPath)", E_FAIL);
        HRESULT hr = createPath(parent);
        if (FAILED(hr)) return hr;
        hr = fs::createFolder(p);
        // Someone else may have made it meanwhile; a folder is what was asked for.
        if (FAILED(hr) && !fs::isFolder(p)) {
            LOG_FAILED(u" (CFolderAccess::createPath)", hr);
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT CFolderAccess::isFolderExist(const std::u16string& path, int& exists) {
    return dorvik::guarded(u" (CFolderAccess::isFolderExist)", [&]() -> HRESULT {
        exists = fs::isFolder(path) ? 1 : 0;
        return S_OK;
    });
}

HRESULT CFolderAccess::isExist(const std::u16string& path, int& exists) { return isFolderExist(path, exists); }

HRESULT CFolderAccess::enumFolder(const std::u16string& root, const std::u16string& base, FileItemList& items) {
    return dorvik::guarded(u" (CFolderAccess::enumFolder)", [&]() -> HRESULT {
        return listTree(u" (CFolderAccess::enumFolder)", ListingKind::Plain, root, base, items, m_cancel);
    });
}

HRESULT CFolderAccess::enumFolderWithInfo(const std::u16string& root, const std::u16string& base, FileItemList& items) {
    return dorvik::guarded(u" (CFolderAccess::enumFolderWithInfo)", [&]() -> HRESULT {
        return listTree(u" (CFolderAccess::enumFolderWithInfo)", ListingKind::ForARun, root, base, items, m_cancel);
    });
}

HRESULT CFolderAccess::destoryList(FileItemList& items) {
    for (auto& item : items) {
        if (item) {
            freeItem(item);
            item = nullptr;
        }
    }
    items.clear();
    return S_OK;
}

HRESULT CFolderAccess::releaseItem(_DUVA_FILE_ITEM*& item) {
    if (item) {
        freeItem(item);
        item = nullptr;
    }
    return S_OK;
}

HRESULT CFolderAccess::cancelEnum() {
    m_cancel.store(1);
    return S_OK;
}

HRESULT CFolderAccess::resetCancel() {
    m_cancel.store(0);
    return S_OK;
}

namespace {

// The checks a shell operation on a folder makes first.
HRESULT checkShellSource(const char16_t* method, const std::u16string& source, const std::u16string* target) {
    if (!fs::exists(source) || !fs::isFolder(source) || (target && target->empty()))
        return LOG_FAILED(method, E_FAIL);
    return S_OK;
}

// A shell operation's failure comes in its own code family, logged for the calling operation.
HRESULT shellResult(const char16_t* method, HRESULT hr) {
    if (SUCCEEDED(hr)) return hr;
    return LOG_FAILED(method, folderShellOpFailed(static_cast<std::uint32_t>(hr) & 0xFFFFu));
}

// Copy and move: the source checked, the target folder made, then the tree put below it.
HRESULT treeIntoFolder(CFolderAccess& access, const char16_t* method, const std::u16string& source,
                       const std::u16string& target, HRESULT (*tree)(std::u16string_view, std::u16string_view)) {
    HRESULT hr = checkShellSource(method, source, &target);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = access.createPath(target))) return LOG_FAILED(method, hr);
    return shellResult(method, tree(source, path::join(target, path::name(source))));
}

} // namespace

HRESULT CFolderAccess::copy(const std::u16string& source, const std::u16string& target) {
    return dorvik::guarded(u" (CFolderAccess::copy)", [&] {
        return treeIntoFolder(*this, u" (CFolderAccess::copy)", source, target, fs::copyTree);
    });
}

HRESULT CFolderAccess::move(const std::u16string& source, const std::u16string& target) {
    return dorvik::guarded(u" (CFolderAccess::move)", [&] {
        return treeIntoFolder(*this, u" (CFolderAccess::move)", source, target, fs::moveTree);
    });
}

HRESULT CFolderAccess::deleteFolder(const std::u16string& path, int permanent) {
    return dorvik::guarded(u" (CFolderAccess::deleteFolder)", [&]() -> HRESULT {
        HRESULT hr = checkShellSource(u" (CFolderAccess::deleteFolder)", path, nullptr);
        if (FAILED(hr)) return hr;
        return shellResult(u" (CFolderAccess::deleteFolder)", permanent ? fs::deleteTree(path) : fs::moveToTrash(path));
    });
}

HRESULT CFolderAccess::deleteFolder(const std::u16string& path) {
    return dorvik::guarded(u" (CFolderAccess::deleteFolder)", [&]() -> HRESULT {
        return LOG_IF_FAILED(u" (CFolderAccess::deleteFolder)", fs::removeFolder(path));
    });
}

HRESULT CFolderAccess::getSize(const std::u16string& folder, std::uint64_t& size) {
    return dorvik::guarded(u" (CFolderAccess::getSize)", [&]() -> HRESULT {
        if (!fs::isFolder(folder)) return LOG_FAILED(u" (CFolderAccess::getSize)", E_FAIL);
        std::uint64_t total = 0;
        RETURN_IF_FAILED(u" (CFolderAccess::getSize)", fs::folderSize(folder, total));
        size = total;
        return S_OK;
    });
}

HRESULT CFolderAccess::getAttributes(const std::u16string& path, std::uint32_t& attributes) {
    return dorvik::guarded(u" (CFolderAccess::getAttributes)", [&]() -> HRESULT {
        HRESULT hr = fs::getAttributes(path, attributes);
        if (FAILED(hr)) {
            attributes = 0xFFFFFFFFu;
            LOG_FAILED(u" (CFolderAccess::getAttributes)", hr);
        }
        return hr;
    });
}

HRESULT CFolderAccess::setAttributes(const std::u16string& path, std::uint32_t attributes) {
    return dorvik::guarded(u" (CFolderAccess::setAttributes)", [&]() -> HRESULT {
        return LOG_IF_FAILED(u" (CFolderAccess::setAttributes)", fs::setAttributes(path, attributes));
    });
}

namespace {

using dorvik::TimeKind;

HRESULT folderTime(const char16_t* method, const std::u16string& path, TimeKind kind, bool mustBeFolder,
                   KVFILETIME& time) {
    if (mustBeFolder && !fs::isFolder(path)) return LOG_FAILED(method, E_FAIL);
    return dorvik::readItemTime(method, path, kind, time);
}

} // namespace

HRESULT CFolderAccess::getCreateTime(const std::u16string& folder, KVFILETIME& time) {
    return dorvik::guarded(u" (CFolderAccess::getCreateTime)", [&] {
        return folderTime(u" (CFolderAccess::getCreateTime)", folder, TimeKind::Create, true, time);
    });
}

HRESULT CFolderAccess::getLastAccessTime(const std::u16string& folder, KVFILETIME& time) {
    return dorvik::guarded(u" (CFolderAccess::getLastAccessTime)", [&] {
        return folderTime(u" (CFolderAccess::getLastAccessTime)", folder, TimeKind::Access, true, time);
    });
}

HRESULT CFolderAccess::getLastWriteTime(const std::u16string& path, KVFILETIME& time) {
    return dorvik::guarded(u" (CFolderAccess::getLastWriteTime)", [&] {
        return folderTime(u" (CFolderAccess::getLastWriteTime)", path, TimeKind::Write, false, time);
    });
}
