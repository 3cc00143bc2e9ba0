// Changes: creating and deleting mail folders, deleting messages.
#include "mailstore/Mapi.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "common/ResultCodes.h"
#include "mailstore/EmailRecord.h"
#include "mailstore/MapiGuard.h"
#include "mailstore/MapiPtr.h"
#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiTags.h"

using namespace mapi;

namespace {

// Counted after the first attempt, so a folder delete is tried at most 21 times, with up to 10
// seconds of pauses at 500 ms each.
constexpr int kDeleteRetries = 20;

// Atomic because setDeleteRetryPause stores it without the process lock, possibly while a delete
// is reading it.
std::atomic<std::uint32_t>& retryPause() {
    static std::atomic<std::uint32_t> ms{500};
    return ms;
}

// The container class that marks a folder as holding `kind`. Null for kinds without one here, such
// as MAIL_KIND_INBOX or MAIL_KIND_OTHER; setFolderType then succeeds and leaves the folder's class
// as it is.
const char16_t* containerClass(std::uint32_t kind) {
    switch (kind) {
    case MAIL_KIND_MAIL_FOLDER: return u"IPF.Note";
    case MAIL_KIND_CALENDAR: return u"IPF.Appointment";
    case MAIL_KIND_CONTACTS: return u"IPF.Contact";
    case MAIL_KIND_JOURNAL: return u"IPF.Journal";
    case MAIL_KIND_NOTES: return u"IPF.StickyNote";
    case MAIL_KIND_TASKS: return u"IPF.Task";
    case MAIL_KIND_INFOPATH_FORMS: return u"IPF.Note.InfoPathForm";
    default: return nullptr;
    }
}

} // namespace

void CMAPI::setDeleteRetryPause(std::uint32_t milliseconds) { retryPause().store(milliseconds); }

HRESULT CMAPI::setFolderType(IMAPIFolder* folder, std::uint32_t kind) {
    const char16_t* cls = containerClass(kind);
    if (!cls) return S_OK;
    SPropValue value{};
    value.ulPropTag = PR_CONTAINER_CLASS_W;
    // The property value has a non-const string pointer, hence the cast; the literal must only be
    // read through it.
    value.Value.lpszW = const_cast<char16_t*>(cls);
    mevro::MapiBuffer<SPropProblemArray> problems;
    return LOG_IF_FAILED(u" (CMAPI::setFolderType)", folder->SetProps(1, &value, problems.put()));
}

// Uses guardedCall and checks the session itself, because sessionCall would return before the
// record is made when there is no session.
HRESULT CMAPI::createSubFolder(const std::u16string& parentPath, const std::u16string& name, std::uint32_t kind,
                               _DUVA_EMAIL_ITEM*& item) {
    item = nullptr;
    return mevro::guardedCall(u" (CMAPI::createSubFolder)", [&]() -> HRESULT {
        // The caller owns the record from here on, also when the call fails.
        item = mevro::newRecord().release();
        if (!item) return LOG_FAILED(u" (CMAPI::createSubFolder)", E_POINTER);
        HRESULT hr = requireSession(u" (CMAPI::createSubFolder)");
        if (FAILED(hr)) return hr;
        mevro::ComRef<IMAPIFolder> parent;
        if (!getFolderPtr(parentPath, *parent.put())) return E_FAIL;
        mevro::ComRef<IMAPIFolder> folder;
        // A folder of that name is opened instead.
        RETURN_IF_FAILED(u" (CMAPI::createSubFolder)",
                         parent->CreateFolder(FOLDER_GENERIC, name.c_str(), nullptr, nullptr,
                                              MAPI_UNICODE | OPEN_IF_EXISTS, folder.put()));
        Bytes entryId;
        RETURN_IF_FAILED(u" (CMAPI::createSubFolder)", getEntryId(folder.get(), entryId));
        // Also runs for a folder that already existed, so its class is changed to that of `kind`.
        RETURN_IF_FAILED(u" (CMAPI::createSubFolder)", setFolderType(folder.get(), kind));
        item->kind = static_cast<MAIL_FOLDER_KIND>(kind);
        // The record takes over both references only after the last service call. A failure before
        // this point leaves its pointers null, and the local holders release what was opened.
        item->object = folder.detach();
        item->parentFolder = parent.detach();
        item->entryId = BinToHexString(entryId, 1);
        item->name = name;
        // "Mail\Work" and "Plans" give "Mail\Work\Plans", a path that can be passed back to the
        // other calls.
        item->folderPath = parentPath + u"\\" + name;
        return S_OK;
    });
}

HRESULT CMAPI::deleteSubFolder(const std::u16string& path) {
    return sessionCall(u" (CMAPI::deleteSubFolder)", [&](const char16_t* method) -> HRESULT {
        mevro::ComRef<IMAPIFolder> folder;
        if (!getFolderPtr(path, *folder.put())) return E_FAIL;
        Bytes entryId;
        RETURN_IF_FAILED(method, getEntryId(folder.get(), entryId));
        // The entry id is all the delete needs, so the folder's own reference is given up before
        // its parent deletes it.
        folder.reset();
        // "Mail\Work\Plans" is cut to the parent "Mail\Work". A path without a backslash names a
        // store, which has no parent folder here, and gives E_FAIL.
        const std::size_t cut = path.rfind(u'\\');
        mevro::ComRef<IMAPIFolder> parent;
        if (cut == std::u16string::npos || !getFolderPtr(path.substr(0, cut), *parent.put())) return E_FAIL;
        // With flags 0 the service is not asked to delete contents along with the folder, so one
        // that still holds messages or sub-folders is refused.
        auto deleteOnce = [&] {
            return parent->DeleteFolder(static_cast<ULONG>(entryId.size()),
                                        reinterpret_cast<const ENTRYID*>(entryId.data()), 0, nullptr, 0);
        };
        HRESULT hr = deleteOnce();
        // Only this code is retried; success or another failure ends the loop at once. The process
        // lock stays held through the pauses.
        for (int retry = 1; hr == MAPI_E_EXTENDED_ERROR && retry <= kDeleteRetries; ++retry) {
            LOG_INF(method, u"Delete Email Folder Failed. Retry: [%d]x500ms", retry);
            std::this_thread::sleep_for(std::chrono::milliseconds(retryPause().load()));
            hr = deleteOnce();
        }
        return LOG_IF_FAILED(method, hr);
    });
}

HRESULT CMAPI::deleteMessages(const std::u16string& folderPath, const std::u16string& entryIdText) {
    return sessionCall(u" (CMAPI::deleteMessages)", [&](const char16_t* method) -> HRESULT {
        mevro::ComRef<IMAPIFolder> folder;
        if (!getFolderPtr(folderPath, *folder.put())) return E_FAIL;
        Bytes entryId;
        RETURN_IF_FAILED(method, HexStringToBin(entryIdText, entryId));
        ULONG status = 0;
        const auto* id = reinterpret_cast<const ENTRYID*>(entryId.data());
        // Asks for the status only to learn whether the message is there; whatever code this fails
        // with, the caller gets E_FILE_NOT_FOUND.
        if (FAILED(folder->GetMessageStatus(static_cast<ULONG>(entryId.size()), id, 0, &status)))
            return LOG_FAILED(method, E_FILE_NOT_FOUND);
        // The list points to `one`, which points into `entryId`; nothing is copied, so both must
        // live until DeleteMessages returns.
        SBinary one{static_cast<ULONG>(entryId.size()), entryId.data()};
        ENTRYLIST list{1, &one};
        // For good, not to Deleted Items.
        return LOG_IF_FAILED(method, folder->DeleteMessages(&list, 0, nullptr, 0));
    });
}
