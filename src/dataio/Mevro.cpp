/*
 * Carries out listing, deleting, creating, importing, exporting and backing up of mail through one
 * CMAPI object, which the constructor logs on and the destructor logs off. Listings arrive as
 * library records, held by a LibraryList while they are converted into sorted items of the
 * program's own. Those items then drive the other operations: fullPath gives the folder, entryId
 * the message, and relativePath the place in a restore point. The constructor reports failure by
 * throwing an HRESULT, the other methods by returning one.
 */
#include "dataio/Mevro.h"

#include <atomic>
#include <new>
#include <vector>

#include "common/log/DebugLog.h"
#include "dataio/ItemOrder.h"
#include "dataio/MailBackupName.h"
#include "fileaccess/FileAccess.h"
#include "fileaccess/FolderAccess.h"
#include "mailstore/Mapi.h"
#include "msgstore/api/Components.h"
#include "platform/fs/FileOps.h"
#include "platform/path/Path.h"

namespace {

// Set once the mail client was found; stays for the rest of the process.
std::atomic<std::int32_t> g_outlookFound{0};

// Frees a library listing on every way out.
struct LibraryList {
    // The listing goes back to the CMAPI that filled it, so this guard must not outlive that
    // object.
    CMAPI& owner;
    EmailItemList list;
    ~LibraryList() { owner.destoryList(list); }
};

// The components of a mail path.
std::vector<std::u16string> mailComponents(const std::u16string& path) {
    // The result has at least one element, even for an empty path, so backupItem can drop the last
    // one unchecked. "A\B" gives "A" and "B"; a trailing backslash adds an empty component.
    std::vector<std::u16string> out;
    std::size_t from = 0;
    while (true) {
        std::size_t cut = path.find(u'\\', from);
        out.push_back(path.substr(from, cut == std::u16string::npos ? std::u16string::npos : cut - from));
        if (cut == std::u16string::npos) return out;
        from = cut + 1;
    }
}

} // namespace

CMevro::CMevro(RestoreRoots roots) : m_roots(std::move(roots)) {
    // With nothrow a failed allocation leaves a null pointer, so all three are tested together
    // below and reported as E_POINTER.
    m_mapi.reset(new (std::nothrow) CMAPI);
    m_folderAccess.reset(new (std::nothrow) CFolderAccess);
    m_fileAccess.reset(new (std::nothrow) CFileAccess);
    HRESULT hr = S_OK;
    if (!m_mapi || !m_folderAccess || !m_fileAccess) {
        hr = E_POINTER;
        LOG_FAILED(u" (CMevro::CMevro)", hr);
    } else if (FAILED(hr = m_mapi->initializeMail())) {
        LOG_FAILED(u" (CMevro::CMevro)", hr);
    }
    if (FAILED(hr)) {
        // The destructor does not run for an object whose constructor throws, so the mail session
        // has to be ended here. This also happens when initializeMail itself failed.
        if (m_mapi) m_mapi->uninitializeMail();
        throw hr;
    }
}

CMevro::~CMevro() {
    if (m_mapi) m_mapi->uninitializeMail();
}

HRESULT CMevro::getItemList(std::u16string path, SyncItemList& items) {
    LibraryList records{*m_mapi, {}};
    HRESULT hr = m_mapi->getSubMailList(path, records.list);
    // Any result other than S_OK ends the call, other success codes included, before items is
    // touched.
    if (hr != S_OK) return LOG_FAILED(u" (CMevro::getItemList)", hr);
    try {
        // Conversion releases records as it goes; if memory runs out midway, the guard hands back
        // the rest of the listing.
        _convertList(path, records.list, items);
    } catch (const std::bad_alloc&) {
        return LOG_FAILED(u" (CMevro::getItemList)", E_OUTOFMEMORY);
    }
    return hr;
}

HRESULT CMevro::_convertList(std::u16string root, EmailItemList& records, SyncItemList& items) {
    // The closing backslash makes root.size() the offset at which relative paths begin. Nested
    // calls receive the root already closed, so children too are relative to the listed folder and
    // not to their direct parent.
    if (root.empty() || root.back() != u'\\') root += u'\\';
    for (_DUVA_EMAIL_ITEM*& record : records) {
        if (!record) continue;
        _DUVA_SYNC_ITEM item;
        item.kind = record->kind;
        item.time = record->time;
        // A message's folderPath is the folder it lies in, so its name is appended; a folder's
        // folderPath is already its own full path.
        const std::u16string full =
            record->kind == MAIL_KIND_MESSAGE ? record->folderPath + u"\\" + record->name : record->folderPath;
        item.fullPath = full;
        // With root "Store\Inbox\" (12 units), "Store\Inbox\Work\Hi" gives "Work\Hi". The listed
        // folder itself, 11 units long, gives an empty text, which backupItem refuses.
        item.relativePath = full.size() > root.size() ? full.substr(root.size()) : std::u16string();
        item.name = record->name;
        item.size = record->size;
        item.senderAddress = record->senderAddress;
        item.senderName = record->senderName;
        item.entryId = record->entryId;
        // Must come before the release, since the children hang on the record. The result can be
        // ignored: it is S_OK whenever the call returns, and lack of memory travels as an
        // exception to getItemList.
        _convertList(root, record->children, item.children);
        m_mapi->releaseItem(record);
        items.push_back(std::move(item));
    }
    sortItemList(items, NameOrder::FoldAsciiCase);
    return S_OK;
}

HRESULT CMevro::getSubFolders(std::u16string path, FolderItemList& folders) {
    LibraryList records{*m_mapi, {}};
    RETURN_IF_FAILED(u" (CMevro::getSubFolders)", path.empty() ? m_mapi->getAllOfBoxes(records.list, 1)
                                                               : m_mapi->getSubFolderList(path, records.list));
    try {
        // Copies a record's own fields only; children are added by the loop below, so the answer
        // is two levels deep and hasSubFolders tells whether a child has more beneath it.
        auto convert = [](const _DUVA_EMAIL_ITEM& r) {
            _DUVA_FOLDER_ITEM f;
            f.hasSubFolders = r.hasSubFolders;
            f.name = r.name;
            f.folderKind = r.kind;
            return f;
        };
        for (const _DUVA_EMAIL_ITEM* r : records.list) {
            _DUVA_FOLDER_ITEM folder = convert(*r);
            for (const _DUVA_EMAIL_ITEM* child : r->children) folder.children.push_back(convert(*child));
            // Children are sorted while the folder is still local, before it is moved into the
            // result.
            sortFolderList(folder.children, NameOrder::FoldAsciiCase);
            folders.push_back(std::move(folder));
        }
        sortFolderList(folders, NameOrder::FoldAsciiCase);
    } catch (const std::bad_alloc&) {
        return LOG_FAILED(u" (CMevro::getSubFolders)", E_OUTOFMEMORY);
    }
    return S_OK;
}

void CMevro::_splitPath(const std::u16string& path, std::u16string& parent, std::u16string& name) {
    // Cuts at the last backslash: "Store\Inbox\Hello" gives "Store\Inbox" and "Hello". Without a
    // backslash the parent is empty and the whole path is the name.
    const std::size_t cut = path.rfind(u'\\');
    if (cut == std::u16string::npos) {
        parent.clear();
        name = path;
        return;
    }
    parent = path.substr(0, cut);
    name = path.substr(cut + 1);
}

HRESULT CMevro::deleteItem(const _DUVA_SYNC_ITEM& item) {
    std::u16string parent, name;
    _splitPath(item.fullPath, parent, name);
    // The entry id picks the message, because several messages in one folder can have the same
    // subject; the name from the split is not used.
    return LOG_IF_FAILED(u" (CMevro::deleteItem)", m_mapi->deleteMessages(parent, item.entryId));
}

HRESULT CMevro::createFolder(const _DUVA_SYNC_ITEM& item) {
    std::u16string parent, name;
    _splitPath(item.fullPath, parent, name);
    _DUVA_EMAIL_ITEM* answer = nullptr;
    HRESULT hr = m_mapi->createSubFolder(parent, name, static_cast<std::uint32_t>(item.kind), answer);
    // The new folder's record is of no use here and is given back to the CMAPI that made it.
    m_mapi->releaseItem(answer);
    return LOG_IF_FAILED(u" (CMevro::createFolder)", hr);
}

HRESULT CMevro::deleteFolder(const _DUVA_SYNC_ITEM& item) {
    return LOG_IF_FAILED(u" (CMevro::deleteFolder)", m_mapi->deleteSubFolder(item.fullPath));
}

HRESULT CMevro::checkFolderExist(std::u16string path, std::int32_t& exists) {
    // The answer is in exists alone; the returned code is S_OK either way.
    exists = m_mapi->IsFolderExist(path);
    return S_OK;
}

HRESULT CMevro::exportMSG(const _DUVA_SYNC_ITEM& item, const std::u16string& basePath) {
    std::u16string parent, name;
    _splitPath(item.fullPath, parent, name);
    // Takes the path without its ending, in the form reserveMailBackupName delivers. Failures are
    // not logged here but by backupItem.
    return m_mapi->exportToMSG(item.entryId, basePath + u".msg", parent);
}

HRESULT CMevro::importMSG(const std::u16string& targetPath, const std::u16string& filePath, std::u16string& entryId) {
    if (filePath.empty()) return E_POINTER;
    std::u16string parent, name;
    _splitPath(targetPath, parent, name);
    char16_t* newId = nullptr;
    HRESULT hr = m_mapi->ImportMSG(parent, filePath, newId);
    // The id is copied before the library's string is given back below; on failure entryId keeps
    // its old value.
    if (SUCCEEDED(hr) && newId) entryId = newId;
    if (FAILED(hr)) LOG_FAILED(u" (CMevro::importMSG)", hr);
    m_mapi->destoryKVString(newId);
    return hr;
}

HRESULT CMevro::backupItem(const _DUVA_SYNC_ITEM& item, std::u16string restorePointName, _DUVA_BACKUP_INFO& info,
                           std::int32_t onServer) {
    try {
        const auto& rootOf = onServer ? m_roots.server : m_roots.client;
        std::u16string root;
        // An unset root function has to be caught here, since calling an empty std::function
        // throws std::bad_function_call, which the handler below does not catch.
        HRESULT hr = rootOf ? rootOf(root) : E_FAIL;
        RETURN_IF_FAILED(u" (CMevro::backupItem)", hr);
        if (!platform::path::isSafeRelative(restorePointName) || item.relativePath.empty())
            return LOG_FAILED(u" (CMevro::backupItem)", E_INVALIDARG);
        // The mail folders become local folders; a message's own name is not used.
        std::vector<std::u16string> components = mailComponents(item.relativePath);
        // For a message "Work\a/b\Hi" the last component is dropped and the rest becomes
        // "Work/a%2Fb" under the restore point; a folder keeps all its components.
        if (item.kind == MAIL_KIND_MESSAGE) components.pop_back();
        std::u16string folder = platform::path::join(root, restorePointName);
        for (const std::u16string& c : components) folder = platform::path::join(folder, mailNameAsPathComponent(c));
        if (item.kind != MAIL_KIND_MESSAGE) {
            // Set before the folder is created, so the caller has the path even when createPath
            // fails.
            info.savedPath = folder;
            return LOG_IF_FAILED(u" (CMevro::backupItem)", m_folderAccess->createPath(folder));
        }
        // The result is not checked: if the folder is missing, no file can be created in it and
        // the reservation below reports the failure.
        m_folderAccess->createPath(folder);
        std::u16string base;
        RETURN_IF_FAILED(u" (CMevro::backupItem)", reserveMailBackupName(folder, base));
        const std::u16string saved = base + u".msg";
        hr = exportMSG(item, base);
        if (FAILED(hr)) {
            // The reservation already created this file, so a failed export must remove it or an
            // empty or partial message would stay in the restore point.
            platform::fs::removeFile(saved);
            return LOG_FAILED(u" (CMevro::backupItem)", hr);
        }
        info.savedPath = saved;
        // A time that cannot be set does not fail the backup; only the size below is checked.
        m_fileAccess->setLastWriteTime(saved, item.time);
        std::uint64_t size = 0;
        RETURN_IF_FAILED(u" (CMevro::backupItem)", m_fileAccess->getSize(saved, size));
        info.size = size;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return LOG_FAILED(u" (CMevro::backupItem)", E_OUTOFMEMORY);
    }
}

HRESULT CMevro::_getOutlookPath(std::int32_t& is64Bit, std::u16string& path) {
    static const char16_t* const categories[] = {u"{1E77DE88-BCAB-4C37-B9E5-073AF52DFD7A}",
                                                 u"{24AAE126-0911-478F-A019-07B875EB9996}",
                                                 u"{BC174BAD-2F53-4855-A1D5-0D575C19B1EA}"};
    const char16_t* category = nullptr;
    const char16_t* qualifier = nullptr;
    std::uint32_t length = 0;
    // The first registered component wins, and within each category the 32-bit name is tried
    // before the x64 one. Without a buffer the call only reports the length of the path.
    for (const char16_t* c : categories) {
        if (msgstore::provideQualifiedComponent(c, u"outlook.exe", msgstore::INSTALLMODE_DEFAULT, nullptr, &length) == 0) {
            category = c;
            qualifier = u"outlook.exe";
            is64Bit = 0;
            break;
        }
        if (msgstore::provideQualifiedComponent(c, u"outlook.x64.exe", msgstore::INSTALLMODE_DEFAULT, nullptr,
                                                &length) == 0) {
            category = c;
            qualifier = u"outlook.x64.exe";
            is64Bit = 1;
            break;
        }
    }
    if (!category) return E_FAIL;
    // The reported length leaves out the terminating null, hence one more unit in both the buffer
    // and the room passed on.
    std::u16string buffer(length + 1, u'\0');
    std::uint32_t room = length + 1;
    if (msgstore::provideQualifiedComponent(category, qualifier, msgstore::INSTALLMODE_EXISTING, buffer.data(), &room) != 0)
        return E_FAIL;
    path = buffer.c_str();
    char16_t version[260];
    std::uint32_t versionRoom = 260;
    // The version text is discarded; the call serves as a test, so a program whose version cannot
    // be read counts as not found.
    if (msgstore::getFileVersion(path, version, &versionRoom) != 0) return E_FAIL;
    return S_OK;
}

HRESULT CMevro::beOutlookInstalled(std::int32_t& installed) {
    if (g_outlookFound.load()) {
        installed = 1;
        return S_OK;
    }
    installed = 0;
    HRESULT result = S_OK;
    std::int32_t is64Bit = 0;
    std::u16string program;
    HRESULT hr = _getOutlookPath(is64Bit, program);
    if (FAILED(hr)) {
        LOG_FAILED(u" (CMevro::beOutlookInstalled)", hr);
        result = hr;
    } else {
        // A temporary session of its own, as this static method has no CMevro to borrow one from.
        // It is ended below whether or not the logon worked.
        std::unique_ptr<CMAPI> mapi(new (std::nothrow) CMAPI);
        if (!mapi) {
            result = E_POINTER;
            LOG_FAILED(u" (CMevro::beOutlookInstalled)", result);
        } else {
            hr = mapi->initializeMail();
            if (SUCCEEDED(hr)) {
                installed = 1;
            } else {
                result = hr;
                LOG_FAILED(u" (CMevro::beOutlookInstalled)", hr);
            }
            mapi->uninitializeMail();
        }
    }
    // A failed check stores 0, so the next call goes through the whole test again.
    g_outlookFound.store(installed);
    return result;
}
