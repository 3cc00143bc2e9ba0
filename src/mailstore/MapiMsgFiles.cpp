// Message files: writing a message into one and creating a message from one, through the
// service's message-on-storage entry point.
#include "mailstore/Mapi.h"

#include <algorithm>
#include <iterator>

#include "common/ResultCodes.h"
#include "mailstore/EmailRecord.h"
#include "mailstore/MapiGuard.h"
#include "mailstore/MapiPtr.h"
#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiTags.h"
#include "msgstore/api/MsgFileExclusions.h"

using namespace mapi;
using mevro::code;

namespace {

// Frees a temporary listing on every way out.
struct TempList {
    CMAPI& owner;
    EmailItemList list;
    ~TempList() { owner.destoryList(list); }
};

// Opens a message on a storage with the service's allocators.
HRESULT messageOnStorage(const msgstore::MsgStoreLibrary& lib, IMalloc* malloc, IStorage* storage,
                         IMessage*& message) {
    return lib.OpenIMsgOnIStg(nullptr, lib.MAPIAllocateBuffer, lib.MAPIAllocateMore, lib.MAPIFreeBuffer, malloc,
                              nullptr, storage, nullptr, 0, IMSG_NO_ISTG_COMMIT, &message);
}

} // namespace

HRESULT CMAPI::compareMail(const std::u16string& entryId, const EmailItemList& list, IMessage*& message) {
    message = nullptr;
    for (const _DUVA_EMAIL_ITEM* item : list) {
        if (item && item->kind == MAIL_KIND_MESSAGE && item->entryId == entryId && item->object) {
            item->object->AddRef();
            message = static_cast<IMessage*>(item->object);
            return S_OK;
        }
    }
    LOG_ERR(u" (CMAPI::compareMail)", u"Error Code: %x", code(E_INVALIDARG));
    return E_INVALIDARG;
}

HRESULT CMAPI::createNewMessage(const std::u16string& filePath, IMessage*& message, IStorage*& storage) {
    message = nullptr;
    storage = nullptr;
    const msgstore::MsgStoreLibrary* lib = mevro::service();
    mevro::ComRef<IMalloc> malloc(lib ? lib->MAPIGetDefaultMalloc() : nullptr);
    if (!malloc) {
        LOG_ERR(u" (CMAPI::createNewMessage)", u"Error Code: %x", code(E_POINTER));
        return E_POINTER;
    }
    STGOPTIONS options{1, 0, 4096, nullptr};
    void* created = nullptr;
    // An existing file is replaced.
    HRESULT hr = lib->StgCreateStorageEx(filePath.c_str(), STGM_TRANSACTED | STGM_CREATE | STGM_READWRITE,
                                         STGFMT_DOCFILE, 0, &options, nullptr, &IID_IStorage, &created);
    if (FAILED(hr)) {
        LOG_ERR(u" (CMAPI::createNewMessage)", u"Error Code: %x", code(hr));
        return hr;
    }
    mevro::ComRef<IStorage> stg(static_cast<IStorage*>(created));
    mevro::ComRef<IMessage> fileMessage;
    messageOnStorage(*lib, malloc.get(), stg.get(), *fileMessage.put());
    if (!fileMessage || !stg) {
        LOG_ERR(u" (CMAPI::createNewMessage)", u"Error Code: %x", code(E_POINTER));
        return E_POINTER;
    }
    hr = lib->WriteClassStg(stg.get(), &CLSID_MailMessage);
    if (FAILED(hr)) {
        LOG_ERR(u" (CMAPI::createNewMessage)", u"Error Code: %x", code(hr));
        return hr;
    }
    message = fileMessage.detach();
    storage = stg.detach();
    return S_OK;
}

HRESULT CMAPI::exportToMSG(const std::u16string& entryId, const std::u16string& filePath,
                           const std::u16string& folderPath) {
    if (entryId.empty()) return E_FAIL;
    return mevro::guardedCall(u" (CMAPI::exportToMSG)", [&]() -> HRESULT {
        HRESULT hr = requireSession(u" (CMAPI::exportToMSG)");
        if (FAILED(hr)) return hr;
        mevro::ComRef<IMAPIFolder> folder;
        if (!getFolderPtr(folderPath, *folder.put())) {
            LOG_ERR(u" (CMAPI::exportToMSG)", u"Error Code: %x", code(E_FAIL));
            return E_FAIL;
        }
        TempList messages{*this, {}};
        hr = getEmailMessages(folder.get(), folderPath, messages.list);
        if (hr != S_OK) {
            if (SUCCEEDED(hr)) hr = E_CANCELLED;
            LOG_ERR(u" (CMAPI::exportToMSG)", u"Error Code: %x", code(hr));
            return hr;
        }
        mevro::ComRef<IMessage> source;
        hr = compareMail(entryId, messages.list, *source.put());
        if (FAILED(hr)) {
            LOG_ERR(u" (CMAPI::exportToMSG)", u"Error Code: %x", code(hr));
            return hr;
        }
        mevro::ComRef<IMessage> fileMessage;
        mevro::ComRef<IStorage> storage;
        hr = createNewMessage(filePath, *fileMessage.put(), *storage.put());
        if (FAILED(hr)) return hr;
        const SizedSPropTagArray<7> excluded = msgFileExportExclusions();
        mevro::MapiBuffer<SPropProblemArray> problems;
        hr = source->CopyTo(0, nullptr, excluded.get(), 0, nullptr, &IID_IMessage, fileMessage.get(), MAPI_DIALOG,
                            problems.put());
        if (SUCCEEDED(hr)) hr = fileMessage->SaveChanges(KEEP_OPEN_READWRITE);
        if (SUCCEEDED(hr)) hr = storage->Commit(0);
        if (FAILED(hr)) LOG_ERR(u" (CMAPI::exportToMSG)", u"Error Code: %x", code(hr));
        return hr;
    });
}

HRESULT CMAPI::loadMSGToMessage(const std::u16string& filePath, IMessage*& message, IStorage*& storage) {
    message = nullptr;
    storage = nullptr;
    const msgstore::MsgStoreLibrary* lib = mevro::service();
    mevro::ComRef<IMalloc> malloc(lib ? lib->MAPIGetDefaultMalloc() : nullptr);
    if (!malloc) {
        LOG_ERR(u" (CMAPI::loadFromMSG)", u"Error Code: %x", code(E_POINTER));
        return E_POINTER;
    }
    mevro::ComRef<IStorage> stg;
    HRESULT hr = lib->StgOpenStorage(filePath.c_str(), nullptr, STGM_TRANSACTED | STGM_READWRITE, nullptr, 0, stg.put());
    if (FAILED(hr)) {
        LOG_ERR(u" (CMAPI::loadFromMSG)", u"Error Code: %x", code(hr));
        return hr;
    }
    if (!stg) return E_POINTER;
    mevro::ComRef<IMessage> fileMessage;
    hr = messageOnStorage(*lib, malloc.get(), stg.get(), *fileMessage.put());
    if (FAILED(hr)) {
        LOG_ERR(u" (CMAPI::loadFromMSG)", u"Error Code: %x", code(hr));
        return hr;
    }
    if (!fileMessage) return E_POINTER;
    message = fileMessage.detach();
    storage = stg.detach();
    return S_OK;
}

HRESULT CMAPI::loadFromMSG(const std::u16string& filePath, IMessage* message) {
    mevro::ComRef<IMessage> fileMessage;
    mevro::ComRef<IStorage> storage;
    HRESULT hr = loadMSGToMessage(filePath, *fileMessage.put(), *storage.put());
    if (FAILED(hr)) return hr;
    const SizedSPropTagArray<18> excluded = msgFileImportExclusions();
    mevro::MapiBuffer<SPropProblemArray> problems;
    hr = fileMessage->CopyTo(0, nullptr, excluded.get(), 0, nullptr, &IID_IMessage, message, 0, problems.put());
    if (FAILED(hr)) {
        LOG_ERR(u" (CMAPI::loadFromMSG)", u"Error Code: %x", code(hr));
        return hr;
    }
    hr = message->SaveChanges(KEEP_OPEN_READWRITE);
    if (FAILED(hr)) LOG_ERR(u" (CMAPI::loadFromMSG)", u"Error Code: %x", code(hr));
    return hr;
}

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

HRESULT CMAPI::setMailMessage(const std::u16string& folderPath, const std::u16string& filePath, char16_t*& newEntryId) {
    HRESULT hr = requireSession(u" (CMAPI::setMailMessage)");
    if (FAILED(hr)) return hr;
    mevro::ComRef<IMAPIFolder> folder;
    if (!getFolderPtr(folderPath, *folder.put())) {
        LOG_ERR(u" (CMAPI::setMailMessage)", u"Error Code: %x", code(E_PATH_NOT_FOUND));
        return E_PATH_NOT_FOUND;
    }
    mevro::ComRef<IMessage> message;
    hr = folder->CreateMessage(nullptr, 0, message.put());
    if (FAILED(hr)) {
        LOG_ERR(u" (CMAPI::setMailMessage)", u"Error Code: %x", code(hr));
        return hr;
    }
    hr = loadFromMSG(filePath, message.get());
    if (FAILED(hr)) return hr;
    // The caller needs the new message's id: to record it, and to delete it on a restore.
    Bytes entryId;
    hr = getEntryId(message.get(), entryId);
    if (FAILED(hr)) {
        LOG_ERR(u" (CMAPI::setMailMessage)", u"Error Code: %x", code(hr));
        return hr;
    }
    const std::u16string hex = BinToHexString(entryId, 1);
    newEntryId = new char16_t[hex.size() + 1];
    std::copy(hex.begin(), hex.end(), newEntryId);
    newEntryId[hex.size()] = u'\0';
    return S_OK;
}

HRESULT CMAPI::ImportMSG(const std::u16string& folderPath, const std::u16string& filePath, char16_t*& newEntryId) {
    newEntryId = nullptr;
    return mevro::guardedCall(u" (CMAPI::ImportMSG)", [&]() -> HRESULT {
        HRESULT hr = setMailMessage(folderPath, filePath, newEntryId);
        if (FAILED(hr)) LOG_ERR(u" (CMAPI::ImportMSG)", u"Error Code: %x", code(hr));
        return hr;
    });
}
