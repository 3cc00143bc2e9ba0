#include "fileaccess/FolderAccess.h"

#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "common/ResultCodes.h"
#include "fileaccess/Guard.h"
#include "fileaccess/ItemTime.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Listing.h"
#include "platform/fs/Trash.h"
#include "platform/fs/Tree.h"
#include "platform/path/Path.h"

namespace fs = platform::fs;
namespace path = platform::path;

namespace {

void freeItem(_DUVA_FILE_ITEM* item) {
    for (auto& child : item->children) {
        if (child) {
            freeItem(child);
            child = nullptr;
        }
    }
    delete item;
}

// What one listing carries down its levels.
struct Walk {
    const char16_t* method;
    std::size_t baseLength;
    const std::atomic<std::int32_t>& cancel;
    HRESULT firstReadFailure = S_OK;   // the first record whose details could not be read
};

HRESULT listEntries(const std::u16string& folder, std::vector<fs::DirEntry>& entries) {
    return fs::listFolder(folder, entries);
}
HRESULT listEntries(const std::u16string& folder, std::vector<fs::DirEntryInfo>& entries) {
    return fs::listFolderInfo(folder, entries);
}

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
    if (FAILED(hr = fs::attributesFrom(record.fullPath, entry.info, record.attributes))) return hr;
    if (record.kind == 0) {
        record.time = KVFILETIME::fromTicks(entry.info.lastWriteTime);
        record.size = entry.info.size;
    }
    return S_OK;
}

// One folder of a listing and, depth first, its sub-folders. The cancel flag is read before
// each entry at every depth.
template <class Entry>
HRESULT listLevel(const std::u16string& folder, Walk& walk, FileItemList& out) {
    std::vector<Entry> entries;
    HRESULT hr = listEntries(folder, entries);
    RETURN_IF_FAILED(walk.method, hr);
    for (const Entry& e : entries) {
        if (walk.cancel.load() != 0) return LOG_FAILED(walk.method, S_CANCELLED_LISTING);
        if (e.isLink && e.type == fs::EntryType::Folder) continue;
        std::unique_ptr<_DUVA_FILE_ITEM> item(new (std::nothrow) _DUVA_FILE_ITEM);
        if (!item) return LOG_FAILED(walk.method, E_POINTER);
        item->fullPath = path::join(folder, e.name);
        item->name = e.name;
        item->relativePath = item->fullPath.substr(walk.baseLength);
        bool isFolder = e.type == fs::EntryType::Folder;
        item->kind = isFolder ? 1 : 0;
        if constexpr (std::is_same_v<Entry, fs::DirEntryInfo>) {
            HRESULT read = fillDetails(e, *item);
            if (FAILED(read) && walk.firstReadFailure == S_OK) {
                LOG_FAILED(walk.method, read);
                walk.firstReadFailure = read;
            }
        }
        out.push_back(nullptr);
        _DUVA_FILE_ITEM* record = item.release();
        out.back() = record;
        if (isFolder) {
            hr = listLevel<Entry>(record->fullPath, walk, record->children);
            if (hr != S_OK) {
                return LOG_IF_FAILED(walk.method, hr);
            }
        }
    }
    return S_OK;
}

template <class Entry>
HRESULT listTree(const char16_t* method, const std::u16string& root, const std::u16string& base, FileItemList& items,
                 const std::atomic<std::int32_t>& cancel) {
    std::u16string r = path::trimTrailing(root), b = path::trimTrailing(base);
    if (r.empty() || b.empty() || !path::isInside(r, b)) return LOG_FAILED(method, E_FAIL);
    Walk walk{method, b == u"/" ? 1 : b.size() + 1, cancel};
    HRESULT hr = listLevel<Entry>(r, walk, items);
    if (hr != S_OK) return hr;
    if (FAILED(walk.firstReadFailure)) LOG_FAILED(method, walk.firstReadFailure);
    return walk.firstReadFailure;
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
        return listTree<fs::DirEntry>(u" (CFolderAccess::enumFolder)", root, base, items, m_cancel);
    });
}

HRESULT CFolderAccess::enumFolderWithInfo(const std::u16string& root, const std::u16string& base, FileItemList& items) {
    return dorvik::guarded(u" (CFolderAccess::enumFolderWithInfo)", [&]() -> HRESULT {
        return listTree<fs::DirEntryInfo>(u" (CFolderAccess::enumFolderWithInfo)", root, base, items, m_cancel);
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
