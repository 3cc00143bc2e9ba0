// Reading the service's tables: rows, sub-folders one by one, messages one by one.
#include "mailstore/Mapi.h"

#include <memory>

#include "mailstore/MapiGuard.h"
#include "mailstore/MapiPtr.h"
#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiTags.h"

using namespace mapi;

namespace {

// A table that stays busy this many waits in a row is given up on.
constexpr int kMaxBusyWaits = 30;

// Finds a column by its full tag, type included, so one that holds an error value is not found and
// gives null. The pointer is valid only as long as the row set.
const SPropValue* column(const SRow& row, ULONG tag) {
    for (ULONG i = 0; i < row.cValues; ++i)
        if (row.lpProps[i].ulPropTag == tag) return &row.lpProps[i];
    return nullptr;
}

} // namespace

// Reads rows from the table's current position and moves past them, which is what lets
// getNextSubFolder walk a table by repeated calls. Null columns keep the column set chosen
// earlier. The caller frees the rows with freeRows or clearBuffer.
HRESULT CMAPI::QueryRow(IMAPITable* table, const SPropTagArray* columns, LONG rowCount, SRowSet*& rows) {
    rows = nullptr;
    if (!table) return E_INVALIDARG;
    if (columns) {
        HRESULT hr = table->SetColumns(columns, 0);
        if (FAILED(hr)) return hr;
    }
    // Zero asks for all remaining rows, by way of a count larger than a table will hold.
    const LONG count = rowCount ? rowCount : 0x0FFFFFFF;
    HRESULT hr = table->QueryRows(count, 0, &rows);
    // A busy table is waited for, but not for ever, and not past a failing wait.
    for (int waits = 0; hr == MAPI_E_BUSY && waits < kMaxBusyWaits; ++waits) {
        ULONG status = 0;
        // Each wait lasts at most 1000 ms, so 30 of them add up to about 30 seconds before
        // MAPI_E_BUSY is returned.
        HRESULT wait = table->WaitForCompletion(0, 1000, &status);
        if (FAILED(wait)) return wait;
        hr = table->QueryRows(count, 0, &rows);
    }
    return hr;
}

void CMAPI::clearBuffer(SRowSet*& rows) {
    mevro::freeRows(rows);
    rows = nullptr;
}

// Gives the table of sub-folders, owned by the caller. A table passed in is released first, so the
// argument must be null or a reference the caller owns.
HRESULT CMAPI::getHierarchy(IMAPIFolder* folder, IMAPITable*& table) {
    if (table) table->Release();
    table = nullptr;
    if (!folder) return E_FAIL;
    mevro::ComRef<IMAPITable> t;
    if (FAILED(folder->GetHierarchyTable(0, t.put()))) return E_FAIL;
    SizedSPropTagArray<2> cols;
    cols.aulPropTag[0] = PR_DISPLAY_NAME_W;
    cols.aulPropTag[1] = PR_ENTRYID;
    // getNextSubFolder queries without columns of its own and finds the name and id only because
    // they are selected here.
    if (FAILED(t->SetColumns(cols.get(), 0))) return E_FAIL;
    // Handed over only once the columns are set; on an earlier return the local owner releases the
    // table and the caller's pointer stays null.
    table = t.detach();
    return S_OK;
}

// The counterpart of getHierarchy for messages, with the same ownership of the table argument.
// getNextMessage depends on the PR_ENTRYID column chosen here.
bool CMAPI::getContents(IMAPIFolder* folder, IMAPITable*& table) {
    if (table) table->Release();
    table = nullptr;
    if (!folder) return false;
    mevro::ComRef<IMAPITable> t;
    if (FAILED(folder->GetContentsTable(MAPI_UNICODE, t.put()))) return false;
    SizedSPropTagArray<2> cols;
    cols.aulPropTag[0] = PR_MESSAGE_FLAGS;
    cols.aulPropTag[1] = PR_ENTRYID;
    if (FAILED(t->SetColumns(cols.get(), 0))) return false;
    table = t.detach();
    return true;
}

// Key 1 sorts by subject, 2 by submit time, and any other value by delivery time. The sort has a
// single column and no categories.
bool CMAPI::sortContents(IMAPITable* table, ULONG order, ULONG key) {
    const ULONG tag = key == 1 ? PR_SUBJECT_W : key == 2 ? PR_CLIENT_SUBMIT_TIME : PR_MESSAGE_DELIVERY_TIME;
    SSortOrderSet sort{1, 0, 0, {{tag, order}}};
    return table && table->SortTable(&sort, 0) == S_OK;
}

bool CMAPI::sortMAPIContents(IMAPITable* table, int ascending, ULONG key) {
    return sortContents(table, ascending ? TABLE_SORT_ASCEND : TABLE_SORT_DESCEND, key);
}

// A null restriction removes the current filter.
bool CMAPI::setRestriction(IMAPITable* table, const SRestriction* restriction) {
    return table && table->Restrict(restriction, 0) == S_OK;
}

bool CMAPI::setUnreadOnly(IMAPITable* table, int unreadOnly) {
    if (!unreadOnly) return setRestriction(table, nullptr);
    SRestriction unread{};
    unread.rt = RES_BITMASK;
    // Keeps rows whose read bit is zero: with MSGFLAG_READ as 1, flags 0x10 stay and 0x11 are
    // filtered out.
    unread.res.resBitMask = SBitMaskRestriction{BMR_EQZ, PR_MESSAGE_FLAGS, MSGFLAG_READ};
    return setRestriction(table, &unread);
}

// Fetches the row at position n counted from the start of the table, wherever the previous call
// left off. S_FALSE means there is no such row: with five rows, n = 4 is the last and n = 5 gives
// S_FALSE. Rows from an earlier call are freed first, so the variable must start as null.
HRESULT CMAPI::getMailRow(IMAPITable* table, SRowSet*& rows, LONG n) {
    clearBuffer(rows);
    HRESULT hr = table ? table->SeekRow(BOOKMARK_BEGINNING, n, nullptr) : E_POINTER;
    if (SUCCEEDED(hr)) hr = QueryRow(table, nullptr, 1, rows);
    RETURN_IF_FAILED(u" (CMAPI::getMailRow)", hr);
    return rows && rows->cRows > 0 ? S_OK : S_FALSE;
}

// Opens the message at position n; the caller raises n itself and owns the message returned.
// S_FALSE ends the listing, while a failure concerns this row or the table. The row set stays with
// the caller in either case.
HRESULT CMAPI::getNextMessage(IMAPITable* table, SRowSet*& rows, LONG n, IMessage*& message) {
    message = nullptr;
    HRESULT hr = getMailRow(table, rows, n);
    if (hr != S_OK) return hr;
    const SPropValue* id = column(rows->aRow[0], PR_ENTRYID);
    IUnknown* object = nullptr;
    ULONG type = 0;
    hr = E_FAIL;
    if (id && open(Bytes(id->Value.bin.lpb, id->Value.bin.lpb + id->Value.bin.cb), object, &type)) {
        if (type == MAPI_MESSAGE) {
            message = static_cast<IMessage*>(object);
            return S_OK;
        }
        // The id opened something other than a message, and the reference that open() gave has to
        // be dropped here.
        object->Release();
    }
    // A message that is listed but cannot be opened must not shorten the listing silently.
    return LOG_FAILED(u" (CMAPI::getNextMessage)", hr);
}

// Moves the table forward until a folder opens and returns it with its name; the caller owns it.
// S_FALSE means the table is used up. Since the position lives in the table, the same table must
// be passed for the whole walk.
HRESULT CMAPI::getNextSubFolder(IMAPIFolder* parent, IMAPITable* table, IMAPIFolder*& folder, std::u16string& name,
                                Walk walk) {
    folder = nullptr;
    name.clear();
    if (!table || !parent) return LOG_FAILED(u" (CMAPI::getNextSubFolder)", E_POINTER);
    while (true) {
        SRowSet* raw = nullptr;
        HRESULT hr = QueryRow(table, nullptr, 1, raw);
        // Frees the row on each turn of the loop, which is why the name is copied into rowName and
        // not kept as a pointer.
        std::unique_ptr<SRowSet, void (*)(SRowSet*)> rows(raw, mevro::freeRows);
        RETURN_IF_FAILED(u" (CMAPI::getNextSubFolder)", hr);
        if (!rows || rows->cRows == 0) return S_FALSE;
        const SRow& row = rows->aRow[0];
        const SPropValue* display = column(row, PR_DISPLAY_NAME_W);
        const SPropValue* id = column(row, PR_ENTRYID);
        std::u16string rowName = display && display->Value.lpszW ? std::u16string(display->Value.lpszW) : u"";
        // Stands for a row without id or name, where no OpenEntry call supplies a code.
        hr = E_FAIL;
        if (id && !rowName.empty()) {
            ULONG type = 0;
            mevro::ComRef<IUnknown> opened;
            hr = parent->OpenEntry(id->Value.bin.cb, reinterpret_cast<const ENTRYID*>(id->Value.bin.lpb), nullptr,
                                   MAPI_BEST_ACCESS, &type, opened.put());
            if (SUCCEEDED(hr) && type == MAPI_FOLDER) {
                folder = static_cast<IMAPIFolder*>(opened.detach());
                name = std::move(rowName);
                return S_OK;
            }
            // The entry opened but is no folder; without an error code here, the sync walk would
            // return success with a null folder.
            if (SUCCEEDED(hr)) hr = MAPI_E_INVALID_OBJECT;
        }
        // The sync listing must see every folder; a browser can do without this one.
        if (walk == Walk::Sync) return LOG_FAILED(u" (CMAPI::getNextSubFolder)", hr);
        LOG_WRN(u" (CMAPI::getNextSubFolder)", u"Mail folder \"%s\" skipped. Error Code: %x", rowName, hr);
    }
}

// Answers 1 when at least one sub-folder can be opened, -1 when the hierarchy table is not
// available, and otherwise 0. Browse mode makes it pass over folders that cannot be opened, so a
// parent with only such children counts as having none.
int CMAPI::hasSubFolder(IMAPIFolder* folder) {
    IMAPITable* raw = nullptr;
    if (FAILED(getHierarchy(folder, raw))) return -1;
    mevro::ComRef<IMAPITable> table(raw);
    mevro::ComRef<IMAPIFolder> sub;
    std::u16string name;
    HRESULT hr = getNextSubFolder(folder, table.get(), *sub.put(), name, Walk::Browse);
    return hr == S_OK ? 1 : 0;
}

// Opens any object by its id through the session; the caller owns the reference. The type is
// written even when opening fails, but not when there is no session or the id is empty, so callers
// preset it.
bool CMAPI::open(const Bytes& entryId, IUnknown*& object, ULONG* type) {
    object = nullptr;
    IMAPISession* s = session();
    if (!s || entryId.empty()) return false;
    ULONG t = 0;
    HRESULT hr = s->OpenEntry(static_cast<ULONG>(entryId.size()), reinterpret_cast<const ENTRYID*>(entryId.data()),
                              nullptr, MAPI_BEST_ACCESS, &t, &object);
    if (type) *type = t;
    if (FAILED(hr)) object = nullptr;
    return SUCCEEDED(hr) && object;
}
