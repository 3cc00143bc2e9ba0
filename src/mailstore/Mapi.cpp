/*
 * Binds an object to the process's mail session, frees records handed out by listings, and turns
 * entry ids into hex text and back. initializeMail copies the session pointer, its number and the
 * folder table into the object. session() later compares that number with the current instance's,
 * so an object bound to an ended session gets null rather than a stale pointer, and requireSession
 * turns that null into E_FAIL. The record-freeing calls take the process lock but need no binding.
 */
#include "mailstore/Mapi.h"

#include "mailstore/EmailRecord.h"
#include "mailstore/MapiGuard.h"
#include "mailstore/MapiInstance.h"
#include "mailstore/SpecialFolderTable.h"

using mevro::destroyRecord;

CMAPI::CMAPI() = default;

CMAPI::CMAPI(const CMAPI& other)
    : IMapi(other), m_session(other.m_session), m_cancel(other.m_cancel.load()), m_folderTable(other.m_folderTable),
      m_sessionNumber(other.m_sessionNumber) {}

CMAPI& CMAPI::operator=(const CMAPI& other) {
    if (this != &other) {
        m_session = other.m_session;
        m_cancel.store(other.m_cancel.load());
        m_folderTable = other.m_folderTable;
        m_sessionNumber = other.m_sessionNumber;
    }
    return *this;
}

// The session outlives every object.
CMAPI::~CMAPI() = default;

void CMAPI::cleanupMapiInstance() {
    mevro::guardedVoid(u" (CMAPI::cleanupMapiInstance)", [] {
        if (mevro::currentInstance()) mevro::destroyInstance();
    });
}

HRESULT CMAPI::initializeMail() {
    return mevro::guardedCall(u" (CMAPI::initializeMail)", [this]() -> HRESULT {
        // Cleared first, so that a rebind that fails leaves the object unbound even if it was
        // bound before.
        m_session = nullptr;
        m_cancel.store(0);
        CMapiInstance& inst = mevro::instance();
        if (!inst.session()) return LOG_FAILED(u" (CMAPI::initializeMail)", E_FAIL);
        m_session = inst.session();
        m_sessionNumber = inst.number();
        // One table for the process; it stays valid for every bound object until the
        // process ends its session.
        m_folderTable = &mevro::folderTable();
        return S_OK;
    });
}

// Without the table requireSession fails until the next initializeMail; the process's session
// itself goes on.
HRESULT CMAPI::uninitializeMail() {
    m_folderTable = nullptr;
    return S_OK;
}

// Takes no process lock: a running listing holds it, so a cancel that waited for it would come too
// late.
void CMAPI::setCancel() { m_cancel.store(1); }

void CMAPI::resetCancelFlag() { m_cancel.store(0); }

mapi::IMAPISession* CMAPI::session() const {
    CMapiInstance* inst = mevro::currentInstance();
    // The number decides, not the pointer, because a new session may get the address of an ended
    // one.
    if (!inst || !m_session || inst->number() != m_sessionNumber) return nullptr;
    return inst->session();
}

HRESULT CMAPI::requireSession(const char16_t* method) const {
    if (session() && m_folderTable) return S_OK;
    return LOG_FAILED(method, E_FAIL);
}

void CMAPI::destoryList(EmailItemList& list) {
    mevro::guardedVoid(u" (CMAPI::destoryList)", [&] {
        for (_DUVA_EMAIL_ITEM*& item : list) {
            destroyRecord(item);
            item = nullptr;
        }
        list.clear();
    });
}

void CMAPI::releaseItem(_DUVA_EMAIL_ITEM*& item) {
    mevro::guardedVoid(u" (CMAPI::releaseItem)", [&] {
        destroyRecord(item);
        item = nullptr;
    });
}

void CMAPI::destoryStruct(_DUVA_EMAIL_ITEM* item) {
    mevro::guardedVoid(u" (CMAPI::destoryStruct)", [&] { destroyRecord(item); });
}

void CMAPI::destoryKVString(char16_t* text) { delete[] text; }

// --- Entry ids as text ---------------------------------------------------------------------

bool CMAPI::HexFromBin(const std::uint8_t* bytes, std::size_t count, std::u16string& text) {
    if (!bytes || count == 0) return false;
    static const char16_t digits[] = u"0123456789ABCDEF";
    text.clear();
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // High half first: the byte 0x4F gives "4", then "F".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return true;
}

std::u16string CMAPI::BinToHexString(const Bytes& bytes, int upper) {
    std::u16string text;
    // An empty id, or `upper` as 0, gives an empty text.
    if (!upper || !HexFromBin(bytes.data(), bytes.size(), text)) return {};
    return text;
}

int CMAPI::charToNibble(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The text may have come over the wire: anything but pairs of hex digits is refused.
HRESULT CMAPI::HexStringToBin(std::u16string_view text, Bytes& bytes) {
    bytes.clear();
    // An odd length such as "4F0" would leave half a byte.
    if (text.empty() || text.size() % 2 != 0) return LOG_FAILED(u" (CMAPI::HexStringToBin)", E_INVALIDARG);
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = charToNibble(text[i]);
        int low = charToNibble(text[i + 1]);
        if (high < 0 || low < 0) {
            bytes.clear();
            return LOG_FAILED(u" (CMAPI::HexStringToBin)", E_INVALIDARG);
        }
        // "4f" gives 4 and 15, so (4 << 4) | 15 = 79; either letter case is read.
        bytes.push_back(static_cast<std::uint8_t>((high << 4) | low));
    }
    return S_OK;
}
