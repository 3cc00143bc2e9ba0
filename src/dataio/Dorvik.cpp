#include "dataio/Dorvik.h"

#include <algorithm>
#include <malloc.h>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "dataio/ItemOrder.h"
#include "dataio/Refused.h"
#include "dataio/icons/ExtractIcon.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/Copy.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/KeepBothName.h"
#include "platform/fs/Listing.h"
#include "platform/path/Path.h"

namespace fs = platform::fs;
namespace path = platform::path;

namespace {

// Frees a library listing on every way out.
class LibraryList {
public:
    explicit LibraryList(CFolderAccess& owner) : owner_(owner) {}
    ~LibraryList() { owner_.destoryList(list_); }
    LibraryList(const LibraryList&) = delete;
    LibraryList& operator=(const LibraryList&) = delete;
    FileItemList& get() { return list_; }

private:
    CFolderAccess& owner_;
    FileItemList list_;
};

// The item a listing record becomes (a folder's children come separately); the record's texts
// are moved, as it is freed next. A folder keeps the default time and size.
void takeRecord(_DUVA_FILE_ITEM& record, _DUVA_SYNC_ITEM& item) {
    item.kind = record.kind;
    item.fullPath = std::move(record.fullPath);
    item.relativePath = std::move(record.relativePath);
    item.name = std::move(record.name);
    item.attributes = record.attributes;
    if (record.kind == 0) {
        item.time = record.time;
        item.size = record.size;
    }
}

// A level's records (holes left out) in the order of the items they become: by full path,
// exactly (ItemOrder.h). They share their folder's path, so their names decide.
std::vector<_DUVA_FILE_ITEM**> inItemOrder(FileItemList& records) {
    std::vector<_DUVA_FILE_ITEM**> order;
    order.reserve(records.size());
    for (_DUVA_FILE_ITEM*& r : records)
        if (r) order.push_back(&r);
    std::stable_sort(order.begin(), order.end(), [](_DUVA_FILE_ITEM** a, _DUVA_FILE_ITEM** b) {
        return compareNames((*a)->name, (*b)->name, NameOrder::Exact) < 0;
    });
    return order;
}

} // namespace

CDorvik::CDorvik(RestoreRoots roots) : m_roots(std::move(roots)) {
    m_fileAccess.reset(new (std::nothrow) CFileAccess);
    m_folderAccess.reset(new (std::nothrow) CFolderAccess);
    if (!m_fileAccess || !m_folderAccess) {
        LOG_FAILED(u" (CDorvik::CDorvik)", E_POINTER);
        throw E_POINTER;
    }
}

CDorvik::~CDorvik() = default;

HRESULT CDorvik::getItemList(std::u16string folder, SyncItemList& items) {
    m_cancel.store(0);
    return _listInto(*m_folderAccess, folder, items);
}

HRESULT CDorvik::getItemLists(std::u16string path1, SyncItemList& items1, std::u16string path2, SyncItemList& items2,
                              HRESULT& result2) {
    // The second folder is listed on a thread of its own, with a library object of its own, while
    // this one lists the first.
    m_cancel.store(0);
    {
        std::lock_guard<std::mutex> lock(m_sideMutex);
        if (!m_sideAccess) m_sideAccess.reset(new (std::nothrow) CFolderAccess);
        if (!m_sideAccess) return CDataIO::getItemLists(std::move(path1), items1, std::move(path2), items2, result2);
        m_sideAccess->resetCancel();
    }
    HRESULT second = E_ABORT;
    LibraryList records2(*m_sideAccess);
    std::thread side;
    try {
        side = std::thread([&] { second = _listRecords(*m_sideAccess, path2, records2.get()); });
    } catch (const std::system_error&) {
        return CDataIO::getItemLists(std::move(path1), items1, std::move(path2), items2, result2);
    }
    HRESULT first = _listInto(*m_folderAccess, path1, items1);
    if (first != S_OK) m_sideAccess->cancelEnum();   // not needed any more
    side.join();
    // Folder 2's records become items on this thread: the memory they free is then this
    // thread's to reuse for the pairs, not left with the listing thread's heap.
    if (second == S_OK) second = _convertRecords(records2.get(), items2);
    result2 = first == S_OK ? second : E_ABORT;
    return first;
}

HRESULT CDorvik::_listInto(CFolderAccess& access, const std::u16string& folder, SyncItemList& items) {
    try {
        LibraryList records(access);
        HRESULT hr = _listRecords(access, folder, records.get());
        return hr == S_OK ? _convertRecords(records.get(), items) : hr;
    } catch (const std::bad_alloc&) {
        return LOG_FAILED(u" (CDorvik::getItemList)", E_OUTOFMEMORY);
    }
}

HRESULT CDorvik::_listRecords(CFolderAccess& access, const std::u16string& folder, FileItemList& records) {
    try {
        access.resetCancel();
        access.setFileStoredBits(m_fileAttributes.load());
        // Leftovers of ours go, but from a folder the run only reads.
        const std::u16string listed = path::trimTrailing(folder);
        access.setRemoveLeftovers(std::none_of(m_sourceOnly.begin(), m_sourceOnly.end(),
                                               [&](const std::u16string& f) { return path::isInside(listed, f); }));
        // A cancel that came before the library's flag was reset still counts.
        if (m_cancel.load() != 0) access.cancelEnum();
        // The records come with their attributes, times and sizes, read as the listing went.
        HRESULT hr = access.enumFolderWithInfo(folder, folder, records);
        if (hr != S_OK) LOG_FAILED(u" (CDorvik::getItemList)", hr);
        return hr;
    } catch (const std::bad_alloc&) {
        return LOG_FAILED(u" (CDorvik::getItemList)", E_OUTOFMEMORY);
    }
}

HRESULT CDorvik::_convertRecords(FileItemList& records, SyncItemList& items) {
    try {
        HRESULT hr = _convertList(records, items);
        if (hr != S_OK) LOG_FAILED(u" (CDorvik::getItemList)", hr);
        return hr;
    } catch (const std::bad_alloc&) {
        return LOG_FAILED(u" (CDorvik::getItemList)", E_OUTOFMEMORY);
    }
}

HRESULT CDorvik::_convertList(FileItemList& records, SyncItemList& items) {
    // A list that held items already is sorted whole at the end; a new one comes out in order.
    const bool sortAfter = !items.empty();
    // Records made on other threads (the listing's) are freed into those threads' heaps, which
    // this thread cannot reuse for the items and pairs: their pages are handed back as they
    // empty, so that the two copies of a listing never stand side by side in memory. For the
    // same reason the items are made here, on the thread that pairs them, not on helpers.
    std::size_t freed = 0;
    const auto release = [&](_DUVA_FILE_ITEM*& record) {
        m_folderAccess->releaseItem(record);
        // A trim is a madvise per free run, each pausing every thread: not more often.
        constexpr std::size_t kTrimEvery = 32768;
        if (++freed % kTrimEvery == 0) malloc_trim(0);
    };
    // One folder level being converted: its records in the order of the items they become, the
    // next one, where the items go, and the folder record to free once the level is done (none
    // for the top). Without recursion, as trees may be thousands of levels deep. When cancelled,
    // what was converted stays with its folders, for the caller to free.
    struct Level {
        std::vector<_DUVA_FILE_ITEM**> records;
        std::size_t next = 0;
        SyncItemList* out = nullptr;
        _DUVA_FILE_ITEM** owner = nullptr;
    };
    std::vector<Level> levels;
    levels.push_back(Level{inItemOrder(records), 0, &items, nullptr});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.records.size()) {
            if (level.owner) release(*level.owner);
            levels.pop_back();
            continue;
        }
        if (m_cancel.load() != 0) return LOG_FAILED(u" (CDorvik::_convertList)", S_CANCELLED_LISTING);
        _DUVA_FILE_ITEM*& record = *level.records[level.next++];
        level.out->push_back(_DUVA_SYNC_ITEM{});
        takeRecord(*record, level.out->back());
        if (record->kind == 0) {
            release(record);
            continue;
        }
        // A folder's children come next.
        SyncItemList& below = level.out->back().children;
        Level next{inItemOrder(record->children), 0, &below, &record};
        levels.push_back(std::move(next));
    }
    if (sortAfter) sortItemList(items, NameOrder::Exact);
    return S_OK;
}

HRESULT CDorvik::getSubFolders(std::u16string folder, FolderItemList& folders) {
    try {
        // No folder is the root.
        if (folder.empty()) folder.push_back(path::kSep);
        std::vector<fs::DirEntry> entries;
        RETURN_IF_FAILED(u" (CDorvik::getSubFolders)", fs::listFolder(folder, entries));
        dataio::icons::FolderIconContext context = dataio::icons::FolderIconContext::fromSystem();
        for (const fs::DirEntry& e : entries) {
            if (e.type != fs::EntryType::Folder || e.isLink) continue;
            _DUVA_FOLDER_ITEM record;
            record.name = e.name;
            std::u16string full = path::join(folder, e.name);
            _hasSubFolder(full, record.hasSubFolders);
            _getFolderIconInfo(context, full, record.icon);
            folders.push_back(std::move(record));
        }
        sortFolderList(folders, NameOrder::Exact);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return LOG_FAILED(u" (CDorvik::getSubFolders)", E_OUTOFMEMORY);
    }
}

HRESULT CDorvik::_hasSubFolder(const std::u16string& folder, std::int32_t& flag) {
    flag = 0;
    std::vector<fs::DirEntry> entries;
    if (FAILED(fs::listFolder(folder, entries))) return S_OK;
    for (const fs::DirEntry& e : entries) {
        if (e.type == fs::EntryType::Folder && !e.isLink) {
            flag = 1;
            break;
        }
    }
    return S_OK;
}

HRESULT CDorvik::_getFolderIconInfo(const dataio::icons::FolderIconContext& context, const std::u16string& folder,
                                    _FOLDER_ICON& icon) {
    CExtractIcon::getFolderIconInfo(context, folder, icon);
    return S_OK;
}

HRESULT CDorvik::setWorkFolders(const std::vector<std::u16string>& folders) {
    m_staged.close();
    m_workFolders.clear();
    for (const std::u16string& folder : folders) {
        // Only folders of this PC; a remote one is its server's to bound.
        std::u16string p = path::trimTrailing(folder);
        if (p.empty() || p.front() != path::kSep) continue;
        m_workFolders.push_back(WorkFolder{std::move(p), {}});
    }
    std::stable_sort(m_workFolders.begin(), m_workFolders.end(),
                     [](const WorkFolder& a, const WorkFolder& b) { return a.path.size() > b.path.size(); });
    return S_OK;
}

void CDorvik::setSourceOnlyFolders(const std::vector<std::u16string>& folders) {
    m_sourceOnly.clear();
    for (const std::u16string& folder : folders) {
        std::u16string p = path::trimTrailing(folder);
        if (!p.empty() && p.front() == path::kSep) m_sourceOnly.push_back(std::move(p));
    }
}

fs::FolderLike CDorvik::_likeSource(const fs::RootFolder& sourceRoot, const std::u16string& sourceFolderRel,
                                    const std::u16string& targetFolderRel) {
    std::vector<std::u16string> source = path::split(sourceFolderRel), target = path::split(targetFolderRel);
    return [&sourceRoot, source = std::move(source), target = std::move(target)](std::size_t level,
                                                                                   fs::FileInfo& like) {
        if (level >= target.size() || source.size() + level < target.size()) return false;
        const std::size_t at = source.size() + level - target.size();
        // Above the deepest folder only a folder of the same name stands for the one made.
        if (level + 1 < target.size() && source[at] != target[level]) return false;
        std::u16string rel;
        for (std::size_t i = 0; i <= at; ++i) rel = path::join(rel, source[i]);
        return SUCCEEDED(fs::getInfo(sourceRoot, rel, like)) && like.type == fs::EntryType::Folder && !like.isLink;
    };
}

HRESULT CDorvik::_open(WorkFolder& folder) {
    if (folder.root.valid()) return S_OK;
    return fs::RootFolder::open(folder.path, folder.root);
}

HRESULT CDorvik::_restoreRoot(bool onServer, WorkFolder*& out) {
    WorkFolder& folder = m_restoreRoots[onServer ? 1 : 0];
    if (folder.path.empty()) {
        const auto& rootOf = onServer ? m_roots.server : m_roots.client;
        if (!rootOf) return E_FAIL;
        std::u16string p;
        HRESULT hr = rootOf(p);
        if (FAILED(hr)) return hr;
        folder.path = path::trimTrailing(p);
    }
    out = &folder;
    return _open(folder);
}

CDorvik::WorkFolder* CDorvik::_holder(const std::u16string& fullPath, std::u16string& rel) {
    // The deepest work folder that holds the path; else a restore root, where saved copies live.
    WorkFolder* holder = nullptr;
    for (WorkFolder& folder : m_workFolders) {
        if (path::relative(fullPath, folder.path, rel) && !rel.empty()) {
            holder = &folder;
            break;
        }
    }
    for (bool onServer : {false, true}) {
        if (holder) break;
        WorkFolder* restore = nullptr;
        if (SUCCEEDED(_restoreRoot(onServer, restore)) && path::relative(fullPath, restore->path, rel) && !rel.empty())
            holder = restore;
    }
    return holder && path::isSafeRelative(rel) ? holder : nullptr;
}

HRESULT CDorvik::_locate(const char16_t* method, const std::u16string& fullPath, const fs::RootFolder*& root,
                         std::u16string& rel) {
    if (WorkFolder* holder = _holder(fullPath, rel)) {
        RETURN_IF_FAILED(method, _open(*holder));
        root = &holder->root;
        return S_OK;
    }
    LOG_ERR(method, u"Not below a folder of the run: %s", fullPath);
    return LOG_FAILED(method, E_ACCESSDENIED);
}

using dataio::refused;

HRESULT CDorvik::copyItem(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, std::int32_t copyRename) {
    constexpr const char16_t* kMethod = u" (CDorvik::copyItem)";
    try {
        m_copyCancel.store(0);
        const fs::RootFolder* sourceRoot = nullptr;
        const fs::RootFolder* targetRoot = nullptr;
        std::u16string sourceRel, targetRel;
        RETURN_IF_FAILED(kMethod, _locate(kMethod, source.fullPath, sourceRoot, sourceRel));
        RETURN_IF_FAILED(kMethod, _locate(kMethod, target.fullPath, targetRoot, targetRel));
        // What the file library refuses: a folder at either end, a file onto itself.
        fs::FileInfo from, to;
        const auto refusedTarget = [&](const fs::FileInfo& there) {
            return (there.type == fs::EntryType::Folder && !there.isLink) ||
                   (!from.dangling && !there.dangling && from.device == there.device && from.inode == there.inode);
        };
        // The options keep the path they are given: it must outlive the copy.
        const std::u16string targetFull = target.fullPath.str();
        fs::CopyOptions options = copyRename ? fs::keepBothOptions(targetFull) : fs::CopyOptions{};
        options.cancel = &m_copyCancel;
        HRESULT hr;
        if (m_staged.has(targetRoot->pathOf(targetRel))) {
            // A copy written ahead only needs its rename (its folder made when missing); S_FALSE:
            // its source changed since, or its folder is on another file system, so the copy is
            // made the usual way below.
            hr = fs::getInfo(*sourceRoot, sourceRel, from);
            if (FAILED(hr)) return refused(kMethod, hr, source.fullPath);
            if (from.type == fs::EntryType::Folder) return LOG_FAILED(kMethod, E_FAIL);
            bool refusedThere = false;
            hr = m_staged.take(
                *targetRoot, targetRel, from, options,
                [&](const fs::FileInfo* there) {
                    refusedThere = there && refusedTarget(*there);
                    return !refusedThere;
                },
                _likeSource(*sourceRoot, path::parent(sourceRel), path::parent(targetRel)));
            if (refusedThere) return LOG_FAILED(kMethod, E_FAIL);
            if (FAILED(hr)) return refused(kMethod, hr, target.fullPath);
            if (hr == S_OK) return S_OK;
        }
        hr = fs::createPath(*targetRoot, path::parent(targetRel),
                            _likeSource(*sourceRoot, path::parent(sourceRel), path::parent(targetRel)));
        if (FAILED(hr)) return refused(kMethod, hr, target.fullPath);
        hr = fs::getInfo(*sourceRoot, sourceRel, from);
        if (FAILED(hr)) return refused(kMethod, hr, source.fullPath);
        const bool targetThere = SUCCEEDED(fs::getInfo(*targetRoot, targetRel, to));
        if (from.type == fs::EntryType::Folder || (targetThere && refusedTarget(to))) return LOG_FAILED(kMethod, E_FAIL);
        hr = fs::copyFile(*sourceRoot, sourceRel, *targetRoot, targetRel, options);
        if (hr == hresultFromWin32(fs::kErrorSourceChanged))
            LOG_ERR(kMethod, u"Changed while it was copied, twice: %s", source.fullPath);
        if (FAILED(hr)) return refused(kMethod, hr, target.fullPath);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return LOG_FAILED(kMethod, E_OUTOFMEMORY);
    }
}

void CDorvik::prepareCopies(const CopyPlan& copies) {
    // Small files only: a large one pays its own flush, which is a small part of its copy.
    constexpr std::uint64_t kLargestFile = 4u << 20;
    constexpr std::uint64_t kBatchBytes = 64u << 20;
    constexpr unsigned kWriters = 4;
    try {
        m_copyCancel.store(0);
        std::vector<fs::StagedCopies::Job> jobs;
        std::uint64_t bytes = 0;
        for (const auto& [source, target] : copies) {
            if (source->kind != 0 || source->size > kLargestFile || bytes + source->size > kBatchBytes) continue;
            fs::StagedCopies::Job job;
            WorkFolder* from = _holder(source->fullPath, job.sourceRel);
            WorkFolder* to = _holder(target->fullPath, job.targetRel);
            if (!from || !to || FAILED(_open(*from)) || FAILED(_open(*to))) continue;
            job.sourceRoot = &from->root;
            job.targetRoot = &to->root;
            bytes += source->size;
            jobs.push_back(std::move(job));
        }
        // Written and flushed on threads of their own while the copies before them go ahead.
        m_staged.addAll(std::move(jobs), &m_copyCancel, kWriters);
    } catch (const std::bad_alloc&) {
        m_staged.clear();
    }
}

void CDorvik::dropPreparedCopies() { m_staged.close(); }

HRESULT CDorvik::deleteItem(const _DUVA_SYNC_ITEM& item) {
    constexpr const char16_t* kMethod = u" (CDorvik::deleteItem)";
    const fs::RootFolder* root = nullptr;
    std::u16string rel;
    RETURN_IF_FAILED(kMethod, _locate(kMethod, item.fullPath, root, rel));
    HRESULT hr = fs::removeFile(*root, rel, true);
    if (FAILED(hr)) return refused(kMethod, hr, item.fullPath);
    return S_OK;
}

HRESULT CDorvik::backupItem(const _DUVA_SYNC_ITEM& item, std::u16string restorePointName, _DUVA_BACKUP_INFO& info,
                            std::int32_t onServer) {
    constexpr const char16_t* kMethod = u" (CDorvik::backupItem)";
    try {
        // Both names come from records that may have crossed the wire: keep them below the root.
        if (!path::isSafeRelative(restorePointName) || !path::isSafeRelative(item.relativePath.str()))
            return LOG_FAILED(kMethod, E_INVALIDARG);
        WorkFolder* restore = nullptr;
        RETURN_IF_FAILED(kMethod, _restoreRoot(onServer != 0, restore));
        const std::u16string savedRel = path::join(restorePointName, item.relativePath.str());
        info.savedPath = path::join(restore->path, savedRel);
        info.size = item.size;
        HRESULT hr;
        // The saved folders take after the item's own, so that a restore makes them again as
        // they were.
        const fs::RootFolder* sourceRoot = nullptr;
        std::u16string sourceRel;
        if (item.kind != 0) {
            WorkFolder* holder = _holder(item.fullPath, sourceRel);
            if (holder && SUCCEEDED(_open(*holder)))
                hr = fs::createPath(restore->root, savedRel, _likeSource(holder->root, sourceRel, savedRel));
            else
                hr = fs::createPath(restore->root, savedRel);
        } else {
            RETURN_IF_FAILED(kMethod, _locate(kMethod, item.fullPath, sourceRoot, sourceRel));
            fs::createPath(restore->root, path::parent(savedRel),
                           _likeSource(*sourceRoot, path::parent(sourceRel), path::parent(savedRel)));
            hr = fs::copyFile(*sourceRoot, sourceRel, restore->root, savedRel, fs::CopyOptions{});
        }
        if (FAILED(hr)) return refused(kMethod, hr, item.fullPath);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return LOG_FAILED(kMethod, E_OUTOFMEMORY);
    }
}

HRESULT CDorvik::createFolder(const _DUVA_SYNC_ITEM& item) { return _createFolder(item, nullptr); }

HRESULT CDorvik::createFolderFrom(const _DUVA_SYNC_ITEM& source, const _DUVA_SYNC_ITEM& target) {
    std::u16string sourceRel;
    WorkFolder* from = _holder(source.fullPath, sourceRel);
    if (!from || FAILED(_open(*from))) return _createFolder(target, nullptr);
    std::u16string targetRel;
    if (!_holder(target.fullPath, targetRel)) return _createFolder(target, nullptr);
    const fs::FolderLike like = _likeSource(from->root, sourceRel, targetRel);
    return _createFolder(target, &like);
}

HRESULT CDorvik::_createFolder(const _DUVA_SYNC_ITEM& item, const fs::FolderLike* like) {
    constexpr const char16_t* kMethod = u" (CDorvik::createFolder)";
    const fs::RootFolder* root = nullptr;
    std::u16string rel;
    RETURN_IF_FAILED(kMethod, _locate(kMethod, item.fullPath, root, rel));
    // Without a source folder here to take after, no more open than the folder it is made in.
    HRESULT hr = like ? fs::createPath(*root, rel, *like) : fs::createPathLikeParents(*root, rel);
    if (FAILED(hr)) return refused(kMethod, hr, item.fullPath);
    hr = fs::setAttributes(*root, rel, item.attributes);
    if (FAILED(hr)) return refused(kMethod, hr, item.fullPath);
    return S_OK;
}

HRESULT CDorvik::deleteFolder(const _DUVA_SYNC_ITEM& item) {
    constexpr const char16_t* kMethod = u" (CDorvik::deleteFolder)";
    const fs::RootFolder* root = nullptr;
    std::u16string rel;
    RETURN_IF_FAILED(kMethod, _locate(kMethod, item.fullPath, root, rel));
    std::uint32_t attributes = 0;
    bool cleared = false;
    if (SUCCEEDED(fs::getAttributes(*root, rel, attributes)) && (attributes & FILE_ATTRIBUTE_READONLY))
        cleared = SUCCEEDED(fs::setAttributes(*root, rel, attributes & ~FILE_ATTRIBUTE_READONLY));
    HRESULT hr = fs::removeFolder(*root, rel);
    if (FAILED(hr)) {
        // The folder stays: so does its read-only bit.
        if (cleared) fs::setAttributes(*root, rel, attributes);
        refused(kMethod, hr, item.fullPath);
    }
    return hr;
}

HRESULT CDorvik::cancelCopy() {
    m_copyCancel.store(1);
    return m_fileAccess->cancelCopy();
}

HRESULT CDorvik::cancelEnum() {
    m_cancel.store(1);
    {
        std::lock_guard<std::mutex> lock(m_sideMutex);
        if (m_sideAccess) m_sideAccess->cancelEnum();
    }
    return m_folderAccess->cancelEnum();
}

HRESULT CDorvik::checkFolderExist(std::u16string folder, std::int32_t& exists) {
    int found = 0;
    HRESULT hr = m_folderAccess->isFolderExist(folder, found);
    exists = found;
    return LOG_IF_FAILED(u" (CDorvik::checkFolderExist)", hr);
}
