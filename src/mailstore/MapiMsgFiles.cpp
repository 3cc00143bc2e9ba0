// Message files: writing a message into one and creating a message from one, through the
// service's message-on-storage entry point.
#include "mailstore/Mapi.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "common/ResultCodes.h"
#include "mailstore/EmailRecord.h"
#include "mailstore/MapiGuard.h"
#include "mailstore/MapiPtr.h"
#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiEntryPoints.h"
#include "msgstore/api/MapiTags.h"
#include "msgstore/api/MsgFileExclusions.h"

using namespace mapi;

namespace {

// Writes what the service noticed while reading a message file: each skipped part as a
// warning, and what was wrong with a file it refused.
void logFileNotes(const msgstore::MsgStoreLibrary& lib, const std::u16string& filePath) {
    // Warnings come first, then the refusal. A kind without text is passed over.
    for (ULONG which : {MS_NOTES_WARNINGS, MS_NOTES_REFUSAL}) {
        char16_t* text = nullptr;
        if (FAILED(lib.MSGetFileNotes(which, &text)) || !text) continue;
        std::u16string_view all(text);
        while (!all.empty()) {
            // find gives npos on the last line, which min turns into the remaining length. For
            // "a\nb" the first round logs "a" and removes 2 characters; the second logs "b" and
            // removes 1, which empties the view.
            std::size_t end = std::min(all.find(u'\n'), all.size());
            std::u16string line(all.substr(0, end));
            if (which == MS_NOTES_WARNINGS) LOG_WRN(u" (CMAPI::loadFromMSG)", u"%s: %s", filePath, line);
            else LOG_ERR(u" (CMAPI::loadFromMSG)", u"%s refused: %s", filePath, line);
            all.remove_prefix(std::min(end + 1, all.size()));
        }
        // The text belongs to the service's allocator, and the view above points into it, so it is
        // freed only after the last line is logged.
        lib.MAPIFreeBuffer(text);
    }
}

// Frees a temporary listing on every way out.
struct TempList {
    CMAPI& owner;
    EmailItemList list;
    // Releases the listed messages too; one that is to live longer needs its own reference, as
    // compareMail adds.
    ~TempList() { owner.destoryList(list); }
};

// Opens a message on a storage with the service's allocators.
HRESULT messageOnStorage(const msgstore::MsgStoreLibrary& lib, IMalloc* malloc, IStorage* storage,
                         IMessage*& message) {
    // IMSG_NO_ISTG_COMMIT keeps SaveChanges on this message from committing the storage, so
    // whoever wants the content in the file has to call Commit on the storage afterwards.
    return lib.OpenIMsgOnIStg(nullptr, lib.MAPIAllocateBuffer, lib.MAPIAllocateMore, lib.MAPIFreeBuffer, malloc,
                              nullptr, storage, nullptr, 0, IMSG_NO_ISTG_COMMIT, &message);
}

} // namespace

// Searches one level for a message record with exactly this hexadecimal id, case included, so the
// id must come from a listing that wrote it the same way. The message is handed out with an added
// reference and outlives the list. No match is logged and gives E_INVALIDARG.
HRESULT CMAPI::compareMail(const std::u16string& entryId, const EmailItemList& list, IMessage*& message) {
    message = nullptr;
    for (const _DUVA_EMAIL_ITEM* item : list) {
        if (item && item->kind == MAIL_KIND_MESSAGE && item->entryId == entryId && item->object) {
            item->object->AddRef();
            message = static_cast<IMessage*>(item->object);
            return S_OK;
        }
    }
    return LOG_FAILED(u" (CMAPI::compareMail)", E_INVALIDARG);
}

// Gives the caller an empty message and the storage below it, both owned by the caller, or null
// for both on failure. Nothing is committed here: the caller fills the message, saves it and then
// commits the storage.
HRESULT CMAPI::createNewMessage(const std::u16string& filePath, IMessage*& message, IStorage*& storage) {
    message = nullptr;
    storage = nullptr;
    const msgstore::MsgStoreLibrary* lib = mevro::service();
    mevro::ComRef<IMalloc> malloc(lib ? lib->MAPIGetDefaultMalloc() : nullptr);
    if (!malloc) return LOG_FAILED(u" (CMAPI::createNewMessage)", E_POINTER);
    // Structure version 1, 4096-byte sectors and no template file. The storage is opened
    // transacted below, so what is written to it reaches the file only with Commit.
    STGOPTIONS options{1, 0, 4096, nullptr};
    void* created = nullptr;
    // An existing file is replaced.
    HRESULT hr = lib->StgCreateStorageEx(filePath.c_str(), STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE,
                                         STGFMT_DOCFILE, 0, &options, nullptr, &IID_IStorage, &created);
    RETURN_IF_FAILED(u" (CMAPI::createNewMessage)", hr);
    mevro::ComRef<IStorage> stg(static_cast<IStorage*>(created));
    mevro::ComRef<IMessage> fileMessage;
    messageOnStorage(*lib, malloc.get(), stg.get(), *fileMessage.put());
    if (!fileMessage || !stg) return LOG_FAILED(u" (CMAPI::createNewMessage)", E_POINTER);
    // Stamps the storage with the class of a mail message; this too becomes part of the file with
    // the caller's commit.
    RETURN_IF_FAILED(u" (CMAPI::createNewMessage)", lib->WriteClassStg(stg.get(), &CLSID_MailMessage));
    message = fileMessage.detach();
    storage = stg.detach();
    return S_OK;
}

// Finds the message by listing the whole folder and comparing ids, then copies it into a new file.
// The file is created only after the message has been found, so an unknown id does not touch an
// existing file.
HRESULT CMAPI::exportToMSG(const std::u16string& entryId, const std::u16string& filePath,
                           const std::u16string& folderPath) {
    if (entryId.empty()) return E_FAIL;
    return sessionCall(u" (CMAPI::exportToMSG)", [&](const char16_t* method) -> HRESULT {
        mevro::ComRef<IMAPIFolder> folder;
        if (!getFolderPtr(folderPath, *folder.put())) return LOG_FAILED(method, E_FAIL);
        TempList messages{*this, {}};
        HRESULT hr = getEmailMessages(folder.get(), folderPath, messages.list);
        // A cancelled listing may lack the wanted message, so its success code is turned into
        // E_CANCELLED instead of being searched.
        if (hr != S_OK) {
            if (SUCCEEDED(hr)) hr = E_CANCELLED;
            return LOG_FAILED(method, hr);
        }
        mevro::ComRef<IMessage> source;
        RETURN_IF_FAILED(method, compareMail(entryId, messages.list, *source.put()));
        mevro::ComRef<IMessage> fileMessage;
        mevro::ComRef<IStorage> storage;
        hr = createNewMessage(filePath, *fileMessage.put(), *storage.put());
        if (FAILED(hr)) return hr;
        const SizedSPropTagArray<6> excluded = msgFileExportExclusions();
        mevro::MapiBuffer<SPropProblemArray> problems;
        hr = source->CopyTo(0, nullptr, excluded.get(), 0, nullptr, &IID_IMessage, fileMessage.get(), MAPI_DIALOG,
                            problems.put());
        // The order is fixed: SaveChanges writes the message into the storage, then Commit writes
        // the storage to the file. A failed step skips those after it.
        if (SUCCEEDED(hr)) hr = fileMessage->SaveChanges(KEEP_OPEN_READWRITE);
        if (SUCCEEDED(hr)) hr = storage->Commit(0);
        return LOG_IF_FAILED(method, hr);
    });
}

// Opens an existing message file; on success the caller owns both the message and its storage. The
// file is opened for writing, so a write-protected one fails, but neither this method nor
// loadFromMSG commits anything to it.
HRESULT CMAPI::loadMSGToMessage(const std::u16string& filePath, IMessage*& message, IStorage*& storage) {
    message = nullptr;
    storage = nullptr;
    const msgstore::MsgStoreLibrary* lib = mevro::service();
    mevro::ComRef<IMalloc> malloc(lib ? lib->MAPIGetDefaultMalloc() : nullptr);
    if (!malloc) return LOG_FAILED(u" (CMAPI::loadFromMSG)", E_POINTER);
    mevro::ComRef<IStorage> stg;
    HRESULT hr = lib->StgOpenStorage(filePath.c_str(), nullptr, STGM_TRANSACTED | STGM_READWRITE, nullptr, 0, stg.put());
    // Fetched before the macro returns, so the log also tells why the file was refused.
    if (FAILED(hr)) logFileNotes(*lib, filePath);
    RETURN_IF_FAILED(u" (CMAPI::loadFromMSG)", hr);
    if (!stg) return E_POINTER;
    mevro::ComRef<IMessage> fileMessage;
    hr = messageOnStorage(*lib, malloc.get(), stg.get(), *fileMessage.put());
    // Read whatever the result, since a file that opens can still have skipped parts to report.
    logFileNotes(*lib, filePath);
    RETURN_IF_FAILED(u" (CMAPI::loadFromMSG)", hr);
    if (!fileMessage) return E_POINTER;
    message = fileMessage.detach();
    storage = stg.detach();
    return S_OK;
}

// Copies the file's content, less the excluded properties, into a message the caller has created
// and still owns, and saves it. message must not be null.
HRESULT CMAPI::loadFromMSG(const std::u16string& filePath, IMessage* message) {
    mevro::ComRef<IMessage> fileMessage;
    mevro::ComRef<IStorage> storage;
    HRESULT hr = loadMSGToMessage(filePath, *fileMessage.put(), *storage.put());
    if (FAILED(hr)) return hr;
    const SizedSPropTagArray<15> excluded = msgFileImportExclusions();
    mevro::MapiBuffer<SPropProblemArray> problems;
    RETURN_IF_FAILED(u" (CMAPI::loadFromMSG)", fileMessage->CopyTo(0, nullptr, excluded.get(), 0, nullptr, &IID_IMessage,
                                                                   message, 0, problems.put()));
    // KEEP_OPEN_READWRITE leaves the message usable after saving; setMailMessage reads its entry
    // id next.
    hr = message->SaveChanges(KEEP_OPEN_READWRITE);
    return LOG_IF_FAILED(u" (CMAPI::loadFromMSG)", hr);
}

// message is set only when the import succeeded. Otherwise the new message is released here and
// the caller gets null.
HRESULT CMAPI::createMSGFromFile(IMAPIFolder* folder, const std::u16string& filePath, IMessage*& message) {
    message = nullptr;
    if (!folder) return E_POINTER;
    mevro::ComRef<IMessage> created;
    HRESULT hr = folder->CreateMessage(nullptr, 0, created.put());
    if (FAILED(hr)) return hr;
    hr = loadFromMSG(filePath, created.get());
    if (FAILED(hr)) return hr;
    message = created.detach();
    return S_OK;
}

// Creates a message in the folder, fills it from the file and returns its id in hexadecimal.
// newEntryId is written only on success, as an array from new[] that the caller has to free with
// delete[].
HRESULT CMAPI::setMailMessage(const std::u16string& folderPath, const std::u16string& filePath, char16_t*& newEntryId) {
    HRESULT hr = requireSession(u" (CMAPI::setMailMessage)");
    if (FAILED(hr)) return hr;
    mevro::ComRef<IMAPIFolder> folder;
    if (!getFolderPtr(folderPath, *folder.put())) return LOG_FAILED(u" (CMAPI::setMailMessage)", E_PATH_NOT_FOUND);
    mevro::ComRef<IMessage> message;
    RETURN_IF_FAILED(u" (CMAPI::setMailMessage)", folder->CreateMessage(nullptr, 0, message.put()));
    hr = loadFromMSG(filePath, message.get());
    if (FAILED(hr)) return hr;
    // The caller needs the new message's id: to record it, and to delete it on a restore.
    Bytes entryId;
    // Read after loadFromMSG has saved the message, because a new message may have no entry id
    // before its first save.
    RETURN_IF_FAILED(u" (CMAPI::setMailMessage)", getEntryId(message.get(), entryId));
    const std::u16string hex = BinToHexString(entryId, 1);
    // One more than the length, for the terminating zero added below.
    newEntryId = new char16_t[hex.size() + 1];
    std::copy(hex.begin(), hex.end(), newEntryId);
    newEntryId[hex.size()] = u'\0';
    return S_OK;
}

HRESULT CMAPI::ImportMSG(const std::u16string& folderPath, const std::u16string& filePath, char16_t*& newEntryId) {
    // Cleared first because setMailMessage leaves it alone on failure; the caller then finds null.
    newEntryId = nullptr;
    return mevro::guardedCall(u" (CMAPI::ImportMSG)", [&]() -> HRESULT {
        return LOG_IF_FAILED(u" (CMAPI::ImportMSG)", setMailMessage(folderPath, filePath, newEntryId));
    });
}
