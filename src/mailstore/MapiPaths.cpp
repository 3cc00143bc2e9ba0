// Folder paths: splitting them and resolving them to opened folders.
#include "mailstore/Mapi.h"

#include "mailstore/MapiGuard.h"
#include "mailstore/MapiInstance.h"
#include "mailstore/MapiPtr.h"
#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiTags.h"
#include "platform/text/Utf.h"

using namespace mapi;

namespace {

// Frees a temporary listing on every way out.
class TempList {
public:
    explicit TempList(CMAPI& owner) : owner_(owner) {}
    // Releases the listed stores and folders, so a folder handed out of the list needs a reference
    // of its own.
    ~TempList() { owner_.destoryList(list_); }
    TempList(const TempList&) = delete;
    TempList& operator=(const TempList&) = delete;
    EmailItemList& get() { return list_; }

private:
    CMAPI& owner_;
    EmailItemList list_;
};

} // namespace

// Cuts at the first backslash: "Mail\Inbox\Work" gives "Mail" and "Inbox\Work". Without a
// backslash, rest is empty. path must not view first or rest, because they are overwritten while
// it is still being read.
void CMAPI::cutNextSubFolderFromFullPathString(std::u16string_view path, std::u16string& first, std::u16string& rest) {
    std::size_t cut = path.find(u'\\');
    if (cut == std::u16string_view::npos) {
        first = std::u16string(path);
        rest.clear();
        return;
    }
    first = std::u16string(path.substr(0, cut));
    rest = std::u16string(path.substr(cut + 1));
}

// Searches the records depth first, ignoring case, and hands out the match's object and a folder,
// each with an added reference. With firstChild 0 the folder is the match's parent; otherwise it
// is the parent recorded in its first child, that is, the folder its children lie in. Either can
// be null despite S_OK. Without a match the outputs are unchanged.
HRESULT CMAPI::compareMailPath(const std::u16string& path, const EmailItemList& items, IMAPIFolder*& folder,
                               IUnknown*& object, int firstChild) {
    for (const _DUVA_EMAIL_ITEM* item : items) {
        if (!item) continue;
        if (platform::equalsNoCase(item->folderPath, path)) {
            IMAPIFolder* parent = item->parentFolder;
            if (firstChild) parent = item->children.empty() || !item->children.front() ? nullptr
                                                                                        : item->children.front()->parentFolder;
            object = item->object;
            if (object) object->AddRef();
            folder = parent;
            if (folder) folder->AddRef();
            return S_OK;
        }
        if (SUCCEEDED(compareMailPath(path, item->children, folder, object, firstChild))) return S_OK;
    }
    return E_FAIL;
}

HRESULT CMAPI::openSubtree(IMsgStore* store, IMAPIFolder*& folder) {
    folder = nullptr;
    if (!store) return E_POINTER;
    mevro::MapiBuffer<SPropValue> id;
    HRESULT hr = getProperty(store, PR_IPM_SUBTREE_ENTRYID, *id.put());
    if (FAILED(hr)) return hr;
    // A successful read can still carry another tag when the store lacks the property; its value
    // is then no entry id.
    if (id->ulPropTag != PR_IPM_SUBTREE_ENTRYID) return MAPI_E_NOT_FOUND;
    ULONG type = 0;
    mevro::ComRef<IUnknown> opened;
    hr = store->OpenEntry(id->Value.bin.cb, reinterpret_cast<const ENTRYID*>(id->Value.bin.lpb), nullptr,
                          MAPI_BEST_ACCESS, &type, opened.put());
    if (FAILED(hr)) return hr;
    // The cast below is unchecked, so anything but a folder is turned away here and released by
    // opened.
    if (type != MAPI_FOLDER) return MAPI_E_INVALID_OBJECT;
    folder = static_cast<IMAPIFolder*>(opened.detach());
    return S_OK;
}

// Returns 1 with a referenced folder, or 0 with null. "Mail" gives the store's subtree,
// "Mail\Inbox" comes straight from the store listing, and for "Mail\Inbox\Work" the listing
// supplies "Mail\Inbox" and findFolderPtr walks on from there.
int CMAPI::getFolderPtr(const std::u16string& path, IMAPIFolder*& folder) {
    folder = nullptr;
    std::u16string storeName, rest;
    cutNextSubFolderFromFullPathString(path, storeName, rest);
    TempList stores(*this);
    // The 1 keeps the interfaces open; without it the folder records would have no object to hand
    // out.
    if (FAILED(getMsgStoreFolderList(storeName, stores.get(), 1))) return 0;

    mevro::ComRef<IMAPIFolder> parent;
    mevro::ComRef<IUnknown> object;
    if (path.find(u'\\') == std::u16string::npos) {
        // The store's IPM subtree, opened by its entry id (it may have no listed folder).
        if (FAILED(compareMailPath(path, stores.get(), *parent.put(), *object.put(), 0)) || !object) return 0;
        // A path without a backslash matches a store record, so the object is a store here and not
        // a folder as in the cases below.
        return SUCCEEDED(openSubtree(static_cast<IMsgStore*>(object.get()), folder)) ? 1 : 0;
    }
    std::u16string second, below;
    cutNextSubFolderFromFullPathString(rest, second, below);
    const std::u16string prefix = storeName + u"\\" + second;
    if (FAILED(compareMailPath(prefix, stores.get(), *parent.put(), *object.put(), 0)) || !object) return 0;
    auto* top = static_cast<IMAPIFolder*>(object.get());
    if (rest.find(u'\\') == std::u16string::npos) {
        // The reference added by compareMailPath passes to the caller, so the folder stays open
        // when stores is freed.
        folder = static_cast<IMAPIFolder*>(object.detach());
        return 1;
    }
    return findFolderPtr(path, top, folder);
}

// Walks down from start one name at a time. path is the full path, and start must already be the
// folder of its second component.
int CMAPI::findFolderPtr(const std::u16string& path, IMAPIFolder* start, IMAPIFolder*& folder) {
    folder = nullptr;
    std::u16string component, rest;
    cutNextSubFolderFromFullPathString(path, component, rest);
    // Drops the first two components: "Mail\Inbox\Work\Old" leaves "Work\Old". The copy is needed
    // because rest is input and output at once.
    cutNextSubFolderFromFullPathString(std::u16string(rest), component, rest);
    if (!start) return 0;
    // current releases what it holds, so the caller's reference on start is matched by one of its
    // own.
    start->AddRef();
    mevro::ComRef<IMAPIFolder> current(start);
    while (!rest.empty()) {
        std::u16string wanted;
        cutNextSubFolderFromFullPathString(std::u16string(rest), wanted, rest);
        IMAPITable* rawTable = nullptr;
        if (FAILED(getHierarchy(current.get(), rawTable))) return 0;
        mevro::ComRef<IMAPITable> table(rawTable);
        mevro::ComRef<IMAPIFolder> match;
        while (true) {
            mevro::ComRef<IMAPIFolder> sub;
            std::u16string name;
            // A read error ends the search like the end of the table, and both lead to 0.
            if (getNextSubFolder(current.get(), table.get(), *sub.put(), name, Walk::Browse) != S_OK) break;
            if (platform::equalsNoCase(name, wanted)) {
                match = std::move(sub);
                break;
            }
        }
        if (!match) return 0;
        current = std::move(match);
    }
    folder = current.detach();
    return 1;
}

// Looks only in the cache and opens nothing. The name must match exactly, case included. The
// result is S_OK even without a session or a match, and store is then left as it was, so the
// caller sets it to null beforehand and tests it.
HRESULT CMAPI::openMessageStore(const std::u16string& name, IMsgStore*& store) {
    CMapiInstance* inst = mevro::currentInstance();
    if (!inst) return S_OK;
    for (const _MSG_STORE_CACHE_ENTRY& e : inst->stores()) {
        if (e.name == name && e.store) {
            e.store->AddRef();
            store = e.store;
            break;
        }
    }
    return S_OK;
}

// Searches only the direct children, ignoring case, and gives the first match to the caller with
// its reference. false covers a read error as well as a missing folder.
bool CMAPI::openSpecialSubFolder(IMAPIFolder* folder, const std::u16string& name, IMAPIFolder*& found) {
    found = nullptr;
    IMAPITable* rawTable = nullptr;
    if (FAILED(getHierarchy(folder, rawTable))) return false;
    mevro::ComRef<IMAPITable> table(rawTable);
    while (true) {
        mevro::ComRef<IMAPIFolder> sub;
        std::u16string subName;
        if (getNextSubFolder(folder, table.get(), *sub.put(), subName, Walk::Browse) != S_OK) return false;
        if (platform::equalsNoCase(subName, name)) {
            found = sub.detach();
            return true;
        }
    }
}

// Tests by really opening the folder, which is closed again on return. 0 can therefore also mean
// that there is no session or that the folder could not be opened.
int CMAPI::IsFolderExist(const std::u16string& path) {
    return mevro::guarded(u" (CMAPI::IsFolderExist)", 0, [&]() -> int {
        if (FAILED(requireSession(u" (CMAPI::IsFolderExist)"))) return 0;
        mevro::ComRef<IMAPIFolder> folder;
        return getFolderPtr(path, *folder.put());
    });
}
