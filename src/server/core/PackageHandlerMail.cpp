// The handlers that reach the mail store; every call into the mail object holds the mail lock.
#include <sys/stat.h>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "engine/restore/RestorePoint.h"
#include "platform/text/Utf.h"
#include "server/core/PackageHandler.h"
#include "wire/DataPacker.h"
#include "wire/PackageTypes.h"

// Serves the mail requests: listing folders, checking a folder, exporting, importing and copying
// messages. The file handlers hand the mail half of a paired request to mailFolders,
// mailCheckFolder and mailCopy, which therefore name the mail request type themselves when they
// report. Messages travel through disk: an export writes the connection's own message file, and an
// import reads a file back into the store. Calls into the mail object run under m_mailMutex, while
// success replies are packed and sent after it is released.
HRESULT CPackageHandler::mailFolders(ServerConnection& c, const std::u16string& path) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleFoldersRequest)";
    FolderItemList records;
    // With mail not shared, or no answerer set, the client gets an empty list and not an error.
    if (m_answerer && m_answerer->isShareMail()) {
        // Goes before the lock, as m_mailMutex is not recursive and guards the object this may
        // create. It returns 0 even when creation fails, hence the null test below.
        resetDataIO(1);
        std::lock_guard<std::mutex> hold(m_mailMutex);
        if (!m_pMevro) {
            LOG_ERR(kMethod, u"ASSERT( %s )", u"m_pMevro");
            return report(c, PKG_EMAIL_FOLDERS_REQUEST, kMethod, E_POINTER);
        }
        // The reply carries what was listed; the listing's own result is not reported.
        m_pMevro->getSubFolders(path, records);
    }
    CDataPacker reply;
    HRESULT hr = reply.packFolderList(records);
    return replyOrReport(c, PKG_EMAIL_FOLDERS_REQUEST, kMethod, hr, PKG_FOLDERS_REPLY, reply);
}

HRESULT CPackageHandler::mailCheckFolder(ServerConnection& c, const std::u16string& path) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleCheckFolderExistRequest)";
    // Stays 0 while mail is not shared, so the reply is then 0 and an empty string.
    std::int32_t exists = 0;
    std::u16string transfer;
    if (m_answerer && m_answerer->isShareMail()) {
        resetDataIO(1);
        HRESULT hr;
        {
            std::lock_guard<std::mutex> hold(m_mailMutex);
            if (!m_pMevro) {
                LOG_ERR(kMethod, u"ASSERT( %s )", u"m_pMevro");
                return report(c, PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST, kMethod, E_POINTER);
            }
            hr = m_pMevro->checkFolderExist(path, exists);
        }
        if (FAILED(hr)) return report(c, PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST, kMethod, hr);
        // The transfer folder is made for the messages to come; its failure shows when one is put.
        std::u16string file;
        // connectionMailFiles also makes the temp folder, the parent mkdir needs. A repeated check
        // finds the folder already there, and mkdir's failure is then harmless.
        if (exists && SUCCEEDED(connectionMailFiles(c.id, transfer, file)))
            ::mkdir(platform::toUtf8(transfer).c_str(), 0700);
    }
    CDataPacker reply;
    HRESULT hr = reply.packInt32(exists ? 1 : 0);
    // The string always follows the number, even when empty. For connection 7 an existing folder
    // gives 1 and the path ending in Temp/7, a missing one 0 and "".
    if (SUCCEEDED(hr)) hr = reply.packString(exists ? transfer : std::u16string());
    return replyOrReport(c, PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST, kMethod, hr, PKG_EMAIL_CHECK_FOLDER_EXIST_REPLY, reply);
}

HRESULT CPackageHandler::handleExportEmailRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleExportEmailRequest)";
    CPayloadReader in(package.payload);
    _DUVA_SYNC_ITEM item;
    if (FAILED(CDataPacker::unpackItem(in, item))) return report(c, package.type, kMethod, E_INVALIDARG);
    std::u16string base, file;
    HRESULT hr = connectionMailFiles(c.id, base, file);
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    {
        // The connection's own message file: <temp>/<connection>.msg, the base plus ".msg".
        std::lock_guard<std::mutex> hold(m_mailMutex);
        // Takes the base without its extension, while the reply carries the full name in file.
        // Each export of a connection uses this same name.
        hr = m_pMevro->exportMSG(item, base);
    }
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    CDataPacker reply;
    hr = reply.packString(file);
    return replyOrReport(c, package.type, kMethod, hr, PKG_EXPORT_EMAIL_REPLY, reply);
}

HRESULT CPackageHandler::handleImportEmailRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleImportEmailRequest)";
    CPayloadReader in(package.payload);
    std::u16string path;
    _DUVA_SYNC_ITEM target;
    if (FAILED(CDataPacker::unpackString(in, path)) || FAILED(CDataPacker::unpackItem(in, target)))
        return report(c, package.type, kMethod, E_INVALIDARG);
    // The connection's own message file or transfer folder, or a message saved in the client's
    // own restore folder.
    GuardedPath guarded;
    std::u16string own, asked;
    // Refused only when both places fail: first the connection's mail files, then the restore
    // folder, which a client accepted without trust lacks. Whichever check succeeds fills guarded.
    if ((FAILED(c.guard.resolve(path, asked)) || FAILED(connectionMailPath(c, asked, guarded))) &&
        (FAILED(clientRestoreFolder(c, own)) || FAILED(c.guard.guard(path, {own}, PathUse::Read, guarded))))
        return report(c, package.type, kMethod, E_ACCESSDENIED);
    // The import opens the path the guard resolved, not the client's spelling of it.
    const std::u16string resolved = guarded.full();
    std::u16string entryId;
    HRESULT hr;
    {
        std::lock_guard<std::mutex> hold(m_mailMutex);
        hr = m_pMevro->importMSG(target.fullPath, resolved, entryId);
    }
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    CDataPacker reply;
    hr = reply.packString(entryId);
    return replyOrReport(c, package.type, kMethod, hr, PKG_IMPORT_EMAIL_REPLY, reply);
}

HRESULT CPackageHandler::mailCopy(ServerConnection& c, const _DUVA_SYNC_ITEM& source, const _DUVA_SYNC_ITEM& target) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleCopyItemRequest)";
    std::u16string base, file, entryId;
    HRESULT hr = connectionMailFiles(c.id, base, file);
    if (FAILED(hr)) return report(c, PKG_EMAIL_COPY_ITEM_REQUEST, kMethod, hr);
    {
        // One hold spans both steps, so no other mail call comes between them.
        std::lock_guard<std::mutex> hold(m_mailMutex);
        hr = m_pMevro->exportMSG(source, base);
        // For connection 7 the export is given Temp/7 and the import reads Temp/7.msg. A failed
        // export skips the import, and its code is the one reported. The new entry id is not sent,
        // as the copy reply is empty.
        if (SUCCEEDED(hr)) hr = m_pMevro->importMSG(target.fullPath, file, entryId);
    }
    return replyOrReport(c, PKG_EMAIL_COPY_ITEM_REQUEST, kMethod, hr, PKG_COPY_ITEM_REPLY);
}
