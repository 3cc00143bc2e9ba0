#include "dataio/Dorvik.h"

#include <new>
#include <vector>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "dataio/ItemOrder.h"
#include "dataio/icons/ExtractIcon.h"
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
    try {
        m_cancel.store(0);
        m_folderAccess->resetCancel();
        LibraryList records(*m_folderAccess);
        // The records come with their attributes, times and sizes, read as the listing went.
        HRESULT hr = m_folderAccess->enumFolderWithInfo(folder, folder, records.get());
        if (hr != S_OK) return LOG_FAILED(u" (CDorvik::getItemList)", hr);
        hr = _convertList(records.get(), items);
        if (hr != S_OK) LOG_FAILED(u" (CDorvik::getItemList)", hr);
        return hr;
    } catch (const std::bad_alloc&) {
        return LOG_FAILED(u" (CDorvik::getItemList)", E_OUTOFMEMORY);
    }
}

HRESULT CDorvik::_convertList(FileItemList& records, SyncItemList& items) {
    SyncItemList level;
    for (_DUVA_FILE_ITEM*& record : records) {
        if (!record) continue;
        if (m_cancel.load() != 0) {
            LOG_FAILED(u" (CDorvik::_convertList)", S_CANCELLED_LISTING);
            items.splice(items.end(), level);
            return S_CANCELLED_LISTING;
        }
        _DUVA_SYNC_ITEM item;
        item.kind = record->kind;
        item.fullPath = record->fullPath;
        item.relativePath = record->relativePath;
        item.name = record->name;
        item.attributes = record->attributes;
        if (item.kind != 0) {
            // A folder keeps the default time.
            HRESULT hr = _convertList(record->children, item.children);
            if (hr == S_CANCELLED_LISTING) {
                level.push_back(std::move(item));
                items.splice(items.end(), level);
                return hr;
            }
            if (FAILED(hr)) return hr;
        } else {
            item.time = record->time;
            item.size = record->size;
        }
        m_folderAccess->releaseItem(record);
        level.push_back(std::move(item));
    }
    items.splice(items.end(), level);
    sortItemList(items, NameOrder::Exact);
    return S_OK;
}

HRESULT CDorvik::getSubFolders(std::u16string folder, FolderItemList& folders) {
    try {
        if (folder.empty()) folder = u"/";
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

HRESULT CDorvik::copyItem(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, std::int32_t copyRename) {
    RETURN_IF_FAILED(u" (CDorvik::copyItem)", m_folderAccess->createPath(path::parent(target.fullPath)));
    return LOG_IF_FAILED(u" (CDorvik::copyItem)", m_fileAccess->copy(source.fullPath, target.fullPath, copyRename));
}

HRESULT CDorvik::deleteItem(const _DUVA_SYNC_ITEM& item) {
    return LOG_IF_FAILED(u" (CDorvik::deleteItem)", m_fileAccess->deleteFile(item.fullPath, 1));
}

HRESULT CDorvik::backupItem(const _DUVA_SYNC_ITEM& item, std::u16string restorePointName, _DUVA_BACKUP_INFO& info,
                            std::int32_t onServer) {
    try {
        const auto& rootOf = onServer ? m_roots.server : m_roots.client;
        if (!rootOf) return LOG_FAILED(u" (CDorvik::backupItem)", E_FAIL);
        std::u16string root;
        HRESULT hr = rootOf(root);
        RETURN_IF_FAILED(u" (CDorvik::backupItem)", hr);
        // Both names come from records that may have crossed the wire: keep them below the root.
        if (!path::isSafeRelative(restorePointName) || !path::isSafeRelative(item.relativePath))
            return LOG_FAILED(u" (CDorvik::backupItem)", E_INVALIDARG);
        std::u16string saved = path::join(path::join(root, restorePointName), item.relativePath);
        info.savedPath = saved;
        info.size = item.size;
        if (item.kind != 0) {
            hr = m_folderAccess->createPath(saved);
        } else {
            m_folderAccess->createPath(path::parent(saved));
            hr = m_fileAccess->copy(item.fullPath, saved, 0);
        }
        return LOG_IF_FAILED(u" (CDorvik::backupItem)", hr);
    } catch (const std::bad_alloc&) {
        return LOG_FAILED(u" (CDorvik::backupItem)", E_OUTOFMEMORY);
    }
}

HRESULT CDorvik::createFolder(const _DUVA_SYNC_ITEM& item) {
    HRESULT hr = m_folderAccess->createPath(item.fullPath);
    RETURN_IF_FAILED(u" (CDorvik::createFolder)", m_folderAccess->setAttributes(item.fullPath, item.attributes));
    return LOG_IF_FAILED(u" (CDorvik::createFolder)", hr);
}

HRESULT CDorvik::deleteFolder(const _DUVA_SYNC_ITEM& item) {
    std::uint32_t attributes = 0;
    bool cleared = false;
    if (SUCCEEDED(m_folderAccess->getAttributes(item.fullPath, attributes)) && (attributes & FILE_ATTRIBUTE_READONLY))
        cleared = SUCCEEDED(m_folderAccess->setAttributes(item.fullPath, attributes & ~FILE_ATTRIBUTE_READONLY));
    HRESULT hr = m_folderAccess->deleteFolder(item.fullPath);
    if (FAILED(hr)) {
        // The folder stays: so does its read-only bit.
        if (cleared) m_folderAccess->setAttributes(item.fullPath, attributes);
        LOG_FAILED(u" (CDorvik::deleteFolder)", hr);
    }
    return hr;
}

HRESULT CDorvik::cancelCopy() { return m_fileAccess->cancelCopy(); }

HRESULT CDorvik::cancelEnum() {
    m_cancel.store(1);
    return m_folderAccess->cancelEnum();
}

HRESULT CDorvik::checkFolderExist(std::u16string folder, std::int32_t& exists) {
    int found = 0;
    HRESULT hr = m_folderAccess->isFolderExist(folder, found);
    exists = found;
    return LOG_IF_FAILED(u" (CDorvik::checkFolderExist)", hr);
}
