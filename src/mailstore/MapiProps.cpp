// Reading properties: single values, texts through streams, times, senders, names.
#include "mailstore/Mapi.h"

#include <memory>

#include "mailstore/MapiGuard.h"
#include "mailstore/MapiPtr.h"
#include "msgstore/api/MapiCodes.h"
#include "msgstore/api/MapiTags.h"

using namespace mapi;

namespace {

constexpr ULONG kStreamChunk = 32768;

} // namespace

// Reads one property into a buffer of the service, which the caller frees with freeBuffer. Success
// guarantees a non-null value but not that the property exists, so callers also compare ulPropTag
// with the tag they asked for. On failure value is null.
HRESULT CMAPI::getProperty(IMAPIProp* object, ULONG tag, SPropValue*& value) {
    value = nullptr;
    if (!object) return E_INVALIDARG;
    SizedSPropTagArray<1> tags;
    tags.aulPropTag[0] = tag;
    ULONG count = 0;
    HRESULT hr = object->GetProps(tags.get(), MAPI_UNICODE, &count, &value);
    if (FAILED(hr)) {
        LOG_FAILED(u" (CMAPI::getProperty)", hr);
        mevro::freeBuffer(value);
        value = nullptr;
        return hr;
    }
    if (!value || count != 1) {
        mevro::freeBuffer(value);
        value = nullptr;
        return LOG_FAILED(u" (CMAPI::getProperty)", E_FAIL);
    }
    // A missing property answers MAPI_W_ERRORS_RETURNED with an error value.
    return hr;
}

// Reads a text property either directly or, with asStream, through a stream, for texts too long
// for GetProps to return. False leaves text empty; a property that holds an empty string still
// gives true.
bool CMAPI::getPropertyString(IMAPIProp* object, ULONG tag, std::u16string& text, int asStream) {
    text.clear();
    if (!object) return false;
    if (!asStream) {
        mevro::MapiBuffer<SPropValue> v;
        // Only S_OK will do here: the warning for a missing property is a success code, and its
        // value holds an error number where the string pointer would be.
        if (getProperty(object, tag, *v.put()) != S_OK || v->ulPropTag != tag || !v->Value.lpszW) return false;
        text = v->Value.lpszW;
        return true;
    }
    mevro::ComRef<IUnknown> unknown;
    if (FAILED(object->OpenProperty(tag, &IID_IStream, 2, 0, unknown.put())) || !unknown) return false;
    auto* stream = static_cast<IStream*>(unknown.get());
    std::string bytes;
    char chunk[kStreamChunk];
    while (true) {
        ULONG read = 0;
        if (FAILED(stream->Read(chunk, kStreamChunk, &read))) break;
        bytes.append(chunk, read);
        // A short read marks the end. 40000 bytes arrive as 32768 and then 7232, which ends the
        // loop; exactly 32768 bytes need a second read that returns 0.
        if (read < kStreamChunk) break;
    }
    text.reserve(bytes.size() / 2);
    // Joins byte pairs, low byte first: AC 20 becomes 0x20AC. The casts to unsigned char keep a
    // byte such as AC from being sign-extended and filling the high half with ones. A last odd
    // byte is dropped, and a zero character ends the text.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (c == 0) break;
        text += c;
    }
    return true;
}

// Copies the id into the caller's vector, because the property buffer is freed on return. A
// missing property passes the FAILED test as a warning; the tag comparison then turns it into
// MAPI_E_NOT_FOUND.
HRESULT CMAPI::getEntryId(IMAPIProp* object, Bytes& entryId) {
    entryId.clear();
    mevro::MapiBuffer<SPropValue> v;
    HRESULT hr = getProperty(object, PR_ENTRYID, *v.put());
    if (FAILED(hr)) return hr;
    if (v->ulPropTag != PR_ENTRYID || v->Value.bin.cb == 0)
        return LOG_FAILED(u" (CMAPI::getEntryId)", MAPI_E_NOT_FOUND);
    entryId.assign(v->Value.bin.lpb, v->Value.bin.lpb + v->Value.bin.cb);
    return S_OK;
}

// A value that could not be read has type PT_ERROR and gives null, so the error number in the
// union is not taken for a pointer.
const char16_t* CMAPI::getValidString(const SPropValue& value) {
    return PROP_TYPE(value.ulPropTag) == PT_UNICODE ? validateString(value.Value.lpszW) : nullptr;
}

const char16_t* CMAPI::validateString(const char16_t* text) { return text; }

// Falls back to the delivery time when the message has no submit time. If neither exists the
// result is still S_OK and time keeps its old value, so callers should set it beforehand.
HRESULT CMAPI::getSentTime(IMessage* message, KVFILETIME& time) {
    mevro::MapiBuffer<SPropValue> v;
    ULONG tag = PR_CLIENT_SUBMIT_TIME;
    HRESULT hr = getProperty(message, tag, *v.put());
    if (hr == MAPI_W_ERRORS_RETURNED || hr == E_INVALIDARG) {
        tag = PR_MESSAGE_DELIVERY_TIME;
        // put() frees the first answer before the second read, and tag now names the property that
        // the check below expects.
        hr = getProperty(message, tag, *v.put());
    }
    RETURN_IF_FAILED(u" (CMAPI::getSentTime)", hr);
    if (v->ulPropTag == tag) time = KVFILETIME{v->Value.ft.dwLowDateTime, v->Value.ft.dwHighDateTime};
    return S_OK;
}

// As in getSentTime, a missing property gives S_OK with time unchanged.
HRESULT CMAPI::getReceivedTime(IMessage* message, KVFILETIME& time) {
    mevro::MapiBuffer<SPropValue> v;
    RETURN_IF_FAILED(u" (CMAPI::getReceivedTime)", getProperty(message, PR_MESSAGE_DELIVERY_TIME, *v.put()));
    if (v->ulPropTag == PR_MESSAGE_DELIVERY_TIME)
        time = KVFILETIME{v->Value.ft.dwLowDateTime, v->Value.ft.dwHighDateTime};
    return S_OK;
}

// Resolves a sender's address-book id to an e-mail address without showing a dialog. The address
// is written only when true is returned.
bool CMAPI::getExEmail(const SBinary& senderId, std::u16string& address) {
    IMAPISession* s = session();
    if (!s || !senderId.lpb || senderId.cb == 0) return false;
    mevro::ComRef<IAddrBook> book;
    if (FAILED(s->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.put()))) return false;
    ULONG type = 0;
    mevro::ComRef<IUnknown> entry;
    if (FAILED(book->OpenEntry(senderId.cb, reinterpret_cast<const ENTRYID*>(senderId.lpb), nullptr, MAPI_BEST_ACCESS,
                               &type, entry.put())) ||
        type != MAPI_MAILUSER)
        return false;
    // The cast relies on the MAPI_MAILUSER check above; a distribution list, for example, is
    // turned away there.
    auto* user = static_cast<IMailUser*>(entry.get());
    std::u16string found;
    // The SMTP address goes first, since the plain address property of an Exchange user usually
    // holds a directory name and not an internet address.
    if (getPropertyString(user, PR_SMTP_ADDRESS_W, found, 0) || getPropertyString(user, PR_EMAIL_ADDRESS_W, found, 0)) {
        address = found;
        return true;
    }
    return false;
}

// Gives the display name of the folder that openSubtree finds for the store. The name is written
// only on S_OK.
HRESULT CMAPI::getRootFolderName(IMsgStore* store, std::u16string& name) {
    if (!store) return E_POINTER;
    mevro::ComRef<IMAPIFolder> subtree;
    HRESULT hr = openSubtree(store, *subtree.put());
    RETURN_IF_FAILED(u" (CMAPI::getRootFolderName)", hr);
    mevro::MapiBuffer<SPropValue> v;
    hr = getProperty(subtree.get(), PR_DISPLAY_NAME_W, *v.put());
    if (hr == S_OK && (v->ulPropTag != PR_DISPLAY_NAME_W || !v->Value.lpszW)) hr = MAPI_E_NOT_FOUND;
    if (hr != S_OK) {
        // A warning, such as the one for a missing name, becomes a failure here; otherwise the
        // caller would see a success code with no name set.
        if (SUCCEEDED(hr)) hr = MAPI_E_NOT_FOUND;
        return LOG_FAILED(u" (CMAPI::getRootFolderName)", hr);
    }
    name = v->Value.lpszW;
    return S_OK;
}

// Takes the profile name from the status table, where the row of the MAPI subsystem carries it as
// display name. When no row fits, the result is S_OK and name is unchanged.
HRESULT CMAPI::getProfileName(std::u16string& name) {
    IMAPISession* s = session();
    if (!s) return E_FAIL;
    mevro::ComRef<IMAPITable> table;
    HRESULT hr = s->GetStatusTable(0, table.put());
    if (FAILED(hr)) return hr;
    SizedSPropTagArray<2> cols;
    cols.aulPropTag[0] = PR_DISPLAY_NAME_W;
    cols.aulPropTag[1] = PR_RESOURCE_TYPE;
    SRowSet* raw = nullptr;
    hr = QueryRow(table.get(), cols.get(), 0, raw);
    // Takes ownership before the result is checked, so the rows are freed on every way out.
    std::unique_ptr<SRowSet, void (*)(SRowSet*)> rows(raw, mevro::freeRows);
    if (FAILED(hr)) return hr;
    for (ULONG i = 0; rows && i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        // Values come in the order of cols: 0 is the name, 1 the resource type. The tag checks
        // reject columns that hold an error value instead.
        if (row.cValues == 2 && row.lpProps[1].ulPropTag == PR_RESOURCE_TYPE &&
            row.lpProps[1].Value.ul == MAPI_SUBSYSTEM && row.lpProps[0].ulPropTag == PR_DISPLAY_NAME_W) {
            name = row.lpProps[0].Value.lpszW;
            return S_OK;
        }
    }
    return S_OK;
}

// Replaces each occurrence from left to right and does not search the inserted text again. With '
// replaced by '', "it's" is found at 2: "it" and '' are appended, the search goes on from 3, and
// the closing append adds "s". The result is cleared first, so it must not be the same string as
// text.
void CMAPI::replaceSpecialChar(const std::u16string& text, std::u16string& result, std::u16string_view what,
                               std::u16string_view with) {
    result.clear();
    // An empty search text would match at the same position again and again, and the loop below
    // would not end.
    if (what.empty()) {
        result = text;
        return;
    }
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::u16string::npos; from = at + what.size())
        result.append(text, from, at - from).append(with);
    result.append(text, from, std::u16string::npos);
}
