// Listing: the store cache, stores with their top-level folders, sub-folders, and the sync
// listing of a folder's messages and sub-folders.
#include "mailstore/Mapi.h"

#include <memory>

#include "common/ResultCodes.h"
#include "mailstore/EmailRecord.h"
#include "mailstore/MapiGuard.h"
#include "mailstore/MapiInstance.h"
#include "mailstore/MapiPtr.h"
#include "mailstore/SpecialFolderTable.h"
#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiTags.h"
#include "platform/text/Utf.h"

using namespace mapi;

namespace {

using Rows = std::unique_ptr<SRowSet, void (*)(SRowSet*)>;

// Matches the whole tag, type included, so a column the provider returned under an error type
// counts as absent and gives null. The result points into the row and is valid only as long as its
// row set.
const SPropValue* column(const SRow& row, ULONG tag) {
    for (ULONG i = 0; i < row.cValues; ++i)
        if (row.lpProps[i].ulPropTag == tag) return &row.lpProps[i];
    return nullptr;
}

bool hasBackslash(const std::u16string& text) { return text.find(u'\\') != std::u16string::npos; }

} // namespace

// Names with a backslash cannot be told apart from a deeper path: such items are never listed.
void CMAPI::dropNamedWithBackslash(const std::u16string& what, const std::u16string& path, const char16_t* method) {
    LOG_WRN(method, u"Not synchronised, the name holds a backslash: %s in %s", what, path);
}

// Judges by behaviour, not by file type: the store must answer a query for the receive folder of
// the default message class, and with exactly S_OK. The returned entry id is of no interest and is
// freed by its buffer.
bool CMAPI::isPstMDB(IMsgStore* store) {
    if (!store) return false;
    ULONG cb = 0;
    mevro::MapiBuffer<ENTRYID> id;
    return store->GetReceiveFolder(nullptr, MAPI_UNICODE, &cb, id.put(), nullptr) == S_OK;
}

// With readOnce 1 a filled cache is used as it stands, so the stores are opened once per session;
// an empty cache is read again on each call. A store that has no usable name or id, cannot be
// opened or receives no mail is passed over without failing the call.
HRESULT CMAPI::getAllOfMessageStore(int readOnce) {
    CMapiInstance& inst = mevro::instance();
    if (readOnce == 1 && !inst.stores().empty()) return S_OK;
    IMAPISession* s = inst.session();
    if (!s) return 1;
    mevro::ComRef<IMAPITable> table;
    HRESULT hr = s->GetMsgStoresTable(0, table.put());
    RETURN_IF_FAILED(u" (CMAPI::getAllOfMessageStore)", hr);
    // The order matters: the loop below expects the display name in column 0, while the entry id
    // is looked up by its tag.
    SizedSPropTagArray<3> cols;
    cols.aulPropTag[0] = PR_DISPLAY_NAME_W;
    cols.aulPropTag[1] = PR_ENTRYID;
    cols.aulPropTag[2] = PR_DEFAULT_STORE;
    // The column set goes along with the first read only; later reads pass null and go on with the
    // same table.
    for (bool first = true;; first = false) {
        SRowSet* raw = nullptr;
        HRESULT read = QueryRow(table.get(), first ? cols.get() : nullptr, 1, raw);
        Rows rows(raw, mevro::freeRows);
        // A failed read ends the loop just as the end of the table does, and the stores cached up
        // to then stay.
        if (FAILED(read) || !rows || rows->cRows == 0) break;
        const SRow& row = rows->aRow[0];
        // A missing value comes back under another tag in the same position, so the tag is
        // compared before the string pointer is used.
        if (row.cValues < 2 || row.lpProps[0].ulPropTag != PR_DISPLAY_NAME_W || !row.lpProps[0].Value.lpszW) continue;
        std::u16string name = row.lpProps[0].Value.lpszW;
        if (hasBackslash(name)) {
            dropNamedWithBackslash(name, u"", u" (CMAPI::getAllOfMessageStore)");
            continue;
        }
        const SPropValue* id = column(row, PR_ENTRYID);
        if (!id) continue;
        mevro::ComRef<IMsgStore> store;
        // The entry id lies inside the row, so it must be used before rows goes out of scope at
        // the end of this round.
        if (FAILED(s->OpenMsgStore(0, id->Value.bin.cb, reinterpret_cast<const ENTRYID*>(id->Value.bin.lpb), nullptr,
                                   MAPI_BEST_ACCESS, store.put())))
            continue;
        // Only stores that receive mail are listed.
        if (!isPstMDB(store.get())) continue;
        // detach gives the reference to the cache entry, whose constructor takes it over without
        // adding one.
        inst.stores().emplace_back(name, store.detach());
    }
    // This is still the result of opening the table; stores skipped in the loop do not change it.
    return hr;
}

// An empty store name matches every cached store in the call below.
HRESULT CMAPI::getAllOfBoxes(EmailItemList& list, int keepInterfacesOpen) {
    return getMsgStoreFolderList(u"", list, keepInterfacesOpen);
}

// Collects in a local list first: one record per matching store, then the folders of each. The
// records move to the caller's list only after all stores succeeded, so on failure that list is
// unchanged and the guard frees what was built.
HRESULT CMAPI::getMsgStoreFolderList(const std::u16string& storeName, EmailItemList& list, int keepInterfacesOpen) {
    return sessionCall(u" (CMAPI::getMsgStoreFolderList)", [&](const char16_t* method) -> HRESULT {
        RETURN_IF_FAILED(method, getAllOfMessageStore(1));
        LOG_INF(method, u"Get Message Store Folder List: %s", storeName);
        EmailItemList stores;
        struct Guard {
            CMAPI& owner;
            EmailItemList& pending;
            ~Guard() { owner.destoryList(pending); }
        } guard{*this, stores};
        for (const _MSG_STORE_CACHE_ENTRY& e : mevro::instance().stores()) {
            // Names are compared without regard to case, and the search goes on after a match, so
            // two stores with the same name are both listed.
            if (!storeName.empty() && !platform::equalsNoCase(storeName, e.name)) continue;
            mevro::RecordPtr record = mevro::newRecord();
            if (!record) return LOG_FAILED(method, E_POINTER);
            record->kind = MAIL_KIND_MAIL_FOLDER;
            record->name = e.name;
            record->folderPath = e.name;
            // The record gets its own reference beside the one of the cache. It is set whatever
            // keepInterfacesOpen says, because listStoreFolders reads the store from here.
            record->object = e.store;
            if (record->object) record->object->AddRef();
            stores.push_back(record.release());
        }
        for (_DUVA_EMAIL_ITEM* store : stores) {
            HRESULT hr = listStoreFolders(*store, keepInterfacesOpen, method);
            if (FAILED(hr)) return hr;
        }
        // splice moves the records without copying them and leaves stores empty, so the guard then
        // has nothing to free.
        list.splice(list.end(), stores);
        return S_OK;
    });
}

// Finds the subtree folder by name among the children of the store's root and adds a child record
// for each folder directly below it. The subtree's own name does not enter the paths: folder
// "Inbox" of store "Mail" becomes "Mail\Inbox". Trouble in reaching the root's table returns S_OK,
// so the store stays listed without children; later table errors fail the call.
HRESULT CMAPI::listStoreFolders(_DUVA_EMAIL_ITEM& storeRecord, int keepInterfacesOpen, const char16_t* method) {
    auto* store = static_cast<IMsgStore*>(storeRecord.object);
    CSpecialFolderTable& specials = mevro::folderTable();
    if (FAILED(specials.loadFolderIds(store))) return S_OK;  // the store keeps no children
    std::u16string subtreeName;
    if (FAILED(getRootFolderName(store, subtreeName))) return S_OK;

    ULONG type = 0;
    mevro::ComRef<IUnknown> rootObject;
    // An empty entry id asks the store for its root folder. The type is checked because the
    // static_cast below does not check anything itself.
    if (FAILED(store->OpenEntry(0, nullptr, nullptr, MAPI_BEST_ACCESS, &type, rootObject.put())) ||
        type != MAPI_FOLDER)
        return S_OK;
    auto* root = static_cast<IMAPIFolder*>(rootObject.get());
    mevro::ComRef<IMAPITable> rootTable;
    if (FAILED(root->GetHierarchyTable(0, rootTable.put()))) return S_OK;
    SizedSPropTagArray<5> cols;
    cols.aulPropTag[0] = PR_DISPLAY_NAME_W;
    cols.aulPropTag[1] = PR_ENTRYID;
    cols.aulPropTag[2] = PR_INSTANCE_KEY;
    cols.aulPropTag[3] = PR_SUBFOLDERS;
    cols.aulPropTag[4] = PR_CONTAINER_FLAGS;
    // TBL_BATCH allows the provider to put the work off, so an error in the column set may only
    // show up at SeekRow or at the first read.
    HRESULT hr = rootTable->SetColumns(cols.get(), TBL_BATCH);
    if (SUCCEEDED(hr)) hr = rootTable->SeekRow(BOOKMARK_BEGINNING, 0, nullptr);
    RETURN_IF_FAILED(method, hr);
    IMAPISession* s = session();
    while (true) {
        SRowSet* raw = nullptr;
        hr = QueryRow(rootTable.get(), nullptr, 1, raw);
        Rows rows(raw, mevro::freeRows);
        RETURN_IF_FAILED(method, hr);
        // The end of the root table is the normal way out. The loop does not stop at the first
        // match, so the folders of a further child with the subtree's name are added too.
        if (!rows || rows->cRows == 0) return S_OK;
        const SPropValue* name = column(rows->aRow[0], PR_DISPLAY_NAME_W);
        const SPropValue* id = column(rows->aRow[0], PR_ENTRYID);
        if (!name || !id || !name->Value.lpszW || !platform::equalsNoCase(name->Value.lpszW, subtreeName)) continue;
        mevro::ComRef<IUnknown> subtreeObject;
        // type is reused here and again decides whether the cast to a folder is allowed.
        if (FAILED(root->OpenEntry(id->Value.bin.cb, reinterpret_cast<const ENTRYID*>(id->Value.bin.lpb), nullptr,
                                   MAPI_BEST_ACCESS, &type, subtreeObject.put())) ||
            type != MAPI_FOLDER) {
            LOG_WRN(method, u"The folders of %s cannot be opened.", storeRecord.name);
            return S_OK;
        }
        auto* subtree = static_cast<IMAPIFolder*>(subtreeObject.get());
        IMAPITable* rawTable = nullptr;
        if (FAILED(getHierarchy(subtree, rawTable))) continue;
        mevro::ComRef<IMAPITable> table(rawTable);
        while (true) {
            mevro::ComRef<IMAPIFolder> folder;
            std::u16string folderName;
            hr = getNextSubFolder(subtree, table.get(), *folder.put(), folderName, Walk::Browse);
            if (FAILED(hr)) return hr;
            // S_FALSE marks the end of this subtree; the outer loop then goes on with the next
            // child of the root.
            if (hr == S_FALSE) break;
            const std::u16string path = storeRecord.folderPath + u"\\" + folderName;
            Bytes entryId;
            const int hasSub = hasSubFolder(folder.get());
            // A negative hasSub means the folder could not be examined. Browsing leaves out just
            // that folder, whereas openSubFolder fails as a whole when an entry id cannot be read.
            if (hasSub < 0 || FAILED(getEntryId(folder.get(), entryId))) {
                LOG_WRN(method, u"Mail folder \"%s\" skipped.", path);
                continue;
            }
            if (hasBackslash(folderName)) {
                dropNamedWithBackslash(folderName, storeRecord.folderPath, method);
                continue;
            }
            mevro::RecordPtr record = mevro::newRecord();
            if (!record) return LOG_FAILED(method, E_POINTER);
            record->hasSubFolders = hasSub;
            record->name = folderName;
            record->folderPath = path;
            record->entryId = BinToHexString(entryId, 1);
            // The kind has to be determined before the detach below, which leaves folder empty.
            record->kind = specials.getFolderKind(s, static_cast<ULONG>(entryId.size()),
                                                  reinterpret_cast<const ENTRYID*>(entryId.data()), folder.get());
            // getFolderPtr depends on these open interfaces, as it takes the folder from the
            // record. Without the flag the record holds only names, id and kind, and the folder is
            // closed at the end of this round.
            if (keepInterfacesOpen) {
                record->object = folder.detach();
                record->parentFolder = subtree;
                // Each record holds its own reference on the subtree, which has to outlive the
                // local one in subtreeObject.
                subtree->AddRef();
            }
            storeRecord.children.push_back(record.release());
        }
    }
}

// Lists a single level and leaves the folders closed. Records are appended to the caller's list as
// they are found, so those before a failure remain in it and are the caller's to free.
HRESULT CMAPI::getSubFolderList(const std::u16string& path, EmailItemList& list) {
    return sessionCall(u" (CMAPI::getSubFolderList)", [&](const char16_t* method) -> HRESULT {
        mevro::ComRef<IMAPIFolder> folder;
        if (!getFolderPtr(path, *folder.put())) return E_FAIL;
        IMAPITable* rawTable = nullptr;
        HRESULT hr = getHierarchy(folder.get(), rawTable);
        if (FAILED(hr)) return hr;
        mevro::ComRef<IMAPITable> table(rawTable);
        IMAPISession* s = session();
        const CSpecialFolderTable& specials = mevro::folderTable();
        while (true) {
            mevro::ComRef<IMAPIFolder> sub;
            std::u16string name;
            hr = getNextSubFolder(folder.get(), table.get(), *sub.put(), name, Walk::Browse);
            if (FAILED(hr)) return hr;
            if (hr == S_FALSE) return S_OK;
            // With path "Mail\Inbox" and name "Work" this gives "Mail\Inbox\Work", a path that
            // getFolderPtr can resolve again.
            const std::u16string subPath = path + u"\\" + name;
            Bytes entryId;
            const int hasSub = hasSubFolder(sub.get());
            if (hasSub < 0 || FAILED(getEntryId(sub.get(), entryId))) {
                LOG_WRN(method, u"Mail folder \"%s\" skipped.", subPath);
                continue;
            }
            if (hasBackslash(name)) {
                dropNamedWithBackslash(name, path, method);
                continue;
            }
            mevro::RecordPtr record = mevro::newRecord();
            if (!record) return LOG_FAILED(method, E_POINTER);
            record->folderPath = subPath;
            record->name = name;
            record->entryId = BinToHexString(entryId, 1);
            record->kind = specials.getFolderKind(s, static_cast<ULONG>(entryId.size()),
                                                  reinterpret_cast<const ENTRYID*>(entryId.data()), sub.get());
            record->hasSubFolders = hasSub;
            list.push_back(record.release());
        }
    });
}

// A cancelled listing comes back as S_CANCELLED_LISTING, which is a success code: a caller has to
// compare with S_OK to know that the list is complete.
HRESULT CMAPI::getSubMailList(const std::u16string& path, EmailItemList& list) {
    if (path.empty()) return E_FAIL;
    return sessionCall(u" (CMAPI::getSubMailList)", [&](const char16_t* method) -> HRESULT {
        mevro::ComRef<IMAPIFolder> folder;
        if (!getFolderPtr(path, *folder.put())) return LOG_FAILED(method, E_FAIL);
        // Whatever could not be read fails the listing: a short list would turn into deletions.
        return LOG_IF_FAILED(method, openSubFolder(path, folder.get(), list));
    });
}

// Lists the folder's messages, then each sub-folder with its whole content in children, depth
// first. The records stay open, holding their object and a reference on their parent folder. On
// failure or cancellation the list keeps what was read so far, and the caller frees it.
HRESULT CMAPI::openSubFolder(const std::u16string& path, IMAPIFolder* folder, EmailItemList& list) {
    if (!folder) return LOG_FAILED(u" (CMAPI::openSubFolder)", E_POINTER);
    IMAPITable* rawTable = nullptr;
    // Opened ahead of the messages, so a folder whose hierarchy is unavailable fails before
    // anything is added to the list.
    HRESULT hr = getHierarchy(folder, rawTable);
    RETURN_IF_FAILED(u" (CMAPI::openSubFolder)", hr);
    mevro::ComRef<IMAPITable> table(rawTable);
    hr = getEmailMessages(folder, path, list);
    RETURN_IF_FAILED(u" (CMAPI::openSubFolder)", hr);
    // The cancel code passes RETURN_IF_FAILED, so it needs a test of its own.
    if (hr == S_CANCELLED_LISTING) return hr;
    IMAPISession* s = session();
    const CSpecialFolderTable& specials = mevro::folderTable();
    while (true) {
        // The flag is looked at once per sub-folder here and once per message in getEmailMessages,
        // so a cancel takes effect within a large folder too.
        if (m_cancel.load()) return S_CANCELLED_LISTING;
        mevro::ComRef<IMAPIFolder> sub;
        std::u16string name;
        hr = getNextSubFolder(folder, table.get(), *sub.put(), name, Walk::Sync);
        if (FAILED(hr)) return hr;
        if (hr == S_FALSE) return S_OK;
        // The folder is left out together with all below it, since the recursion is not reached.
        if (hasBackslash(name)) {
            dropNamedWithBackslash(name, path, u" (CMAPI::openSubFolder)");
            continue;
        }
        Bytes entryId;
        RETURN_IF_FAILED(u" (CMAPI::openSubFolder)", getEntryId(sub.get(), entryId));
        mevro::RecordPtr record = mevro::newRecord();
        if (!record) return LOG_FAILED(u" (CMAPI::openSubFolder)", E_POINTER);
        record->folderPath = path + u"\\" + name;
        record->name = name;
        record->kind = specials.getFolderKind(s, static_cast<ULONG>(entryId.size()),
                                              reinterpret_cast<const ENTRYID*>(entryId.data()), sub.get());
        record->entryId = BinToHexString(entryId, 1);
        record->parentFolder = folder;
        folder->AddRef();
        // The record needs a reference of its own while sub stays usable for the recursion below.
        record->object = sub.share();
        _DUVA_EMAIL_ITEM* added = record.release();
        // Added before the recursion, so the list already owns the record and its partly filled
        // children if a deeper level fails.
        list.push_back(added);
        hr = openSubFolder(added->folderPath, sub.get(), added->children);
        // Compared with S_OK and not with FAILED, so that a cancel climbs through all levels
        // instead of going on with the next sibling.
        if (hr != S_OK) return hr;
    }
}

// Adds one record per message, with the message left open and a reference on its folder. Subject,
// sent time, size and entry id must be readable or the listing fails; the sender's details may be
// missing.
HRESULT CMAPI::getEmailMessages(IMAPIFolder* folder, const std::u16string& path, EmailItemList& list) {
    IMAPITable* rawTable = nullptr;
    if (!getContents(folder, rawTable)) return LOG_FAILED(u" (CMAPI::getEmailMessages)", E_FAIL);
    mevro::ComRef<IMAPITable> table(rawTable);
    // The key is a property tag, neither 1 nor 2: the messages come by delivery time.
    sortContents(table.get(), TABLE_SORT_ASCEND, PR_CLIENT_SUBMIT_TIME);
    setUnreadOnly(table.get(), 0);
    SRowSet* rowsRaw = nullptr;
    // Bound to the variable and not to its present null value, so it frees whatever row set
    // getNextMessage has left there when the function ends.
    struct RowsGuard {
        SRowSet*& rows;
        ~RowsGuard() { mevro::freeRows(rows); }
    } rowsGuard{rowsRaw};
    // n is passed on as the position and also advances for messages skipped with continue, so a
    // skipped one is not fetched again.
    for (LONG n = 0;; ++n) {
        if (m_cancel.load()) return S_CANCELLED_LISTING;
        mevro::ComRef<IMessage> message;
        HRESULT hr = getNextMessage(table.get(), rowsRaw, n, *message.put());
        if (FAILED(hr)) return hr;
        if (hr == S_FALSE) return S_OK;

        mevro::MapiBuffer<SPropValue> subjectValue;
        RETURN_IF_FAILED(u" (CMAPI::getEmailMessages)", getProperty(message.get(), PR_SUBJECT_W, *subjectValue.put()));
        // A message without a subject is listed with an empty one.
        const char16_t* subjectText = getValidString(*subjectValue.get());
        std::u16string subject = subjectText ? subjectText : u"";

        KVFILETIME sent = defaultFileTime();
        RETURN_IF_FAILED(u" (CMAPI::getEmailMessages)", getSentTime(message.get(), sent));
        std::u16string addressType, address, senderName;
        // The results are not checked: a message without a sender, such as a draft, is still
        // listed.
        getPropertyString(message.get(), PR_SENDER_ADDRTYPE_W, addressType, 1);
        getPropertyString(message.get(), PR_SENDER_EMAIL_ADDRESS_W, address, 1);
        getPropertyString(message.get(), PR_SENDER_NAME_W, senderName, 1);

        mevro::MapiBuffer<SPropValue> sizeValue;
        RETURN_IF_FAILED(u" (CMAPI::getEmailMessages)", getProperty(message.get(), PR_MESSAGE_SIZE, *sizeValue.put()));
        // A message that reports no size under this tag is listed with size 0.
        const std::uint64_t size = sizeValue->ulPropTag == PR_MESSAGE_SIZE ? sizeValue->Value.ul : 0;

        // EX marks an Exchange address, which is a directory name and not an internet address, so
        // the address is looked up through the sender's entry id.
        if (addressType == u"EX") {
            mevro::MapiBuffer<SPropValue> senderId;
            if (getProperty(message.get(), PR_SENDER_ENTRYID, *senderId.put()) == S_OK &&
                senderId->ulPropTag == PR_SENDER_ENTRYID)
                getExEmail(senderId->Value.bin, address);
        }
        Bytes entryId;
        RETURN_IF_FAILED(u" (CMAPI::getEmailMessages)", getEntryId(message.get(), entryId));
        // Has to come before the subject is moved into the record. The message is left out
        // although its folderPath holds only the folder's path.
        if (hasBackslash(subject)) {
            dropNamedWithBackslash(subject, path, u" (CMAPI::getEmailMessages)");
            continue;
        }
        mevro::RecordPtr record = mevro::newRecord();
        if (!record) return LOG_FAILED(u" (CMAPI::getEmailMessages)", E_POINTER);
        record->time = sent;
        record->name = std::move(subject);
        record->senderName = std::move(senderName);
        record->senderAddress = std::move(address);
        record->size = size;
        record->folderPath = path;
        record->kind = MAIL_KIND_MESSAGE;
        // Hands the message's reference to the record. message is empty afterwards, so all
        // properties and the entry id are read above.
        record->object = message.detach();
        record->parentFolder = folder;
        folder->AddRef();
        record->entryId = BinToHexString(entryId, 1);
        list.push_back(record.release());
    }
}
