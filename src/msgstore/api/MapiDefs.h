/*
 * Defines the data that crosses the message-store interface. A property is a tag plus a union
 * value, and the tag's type half says which union member is live. Properties are grouped into
 * rows, rows into row sets, and recipients into address lists of the same shape. Several structs
 * end in a one-element array that stands for a longer tail, so their size comes from the Cb
 * functions and not from sizeof. The flag values below are reused between calls, so a bit has a
 * meaning only together with the method it is passed to.
 */
#pragma once
// Plain types and flag values of the message-store interface. Layouts follow the MAPI
// conventions the mail library is written against; text values are UTF-16 (char16_t).
#include <cstddef>
#include <cstdint>

#include "platform/error/HResult.h"

namespace mapi {

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using BYTE = std::uint8_t;
using SCODE = HRESULT;
using ULONG_PTR = std::uintptr_t;
using BOOKMARK = ULONG;

// The fields add up to 16 bytes without padding, the same size as MAPIUID.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
// Compares field by field, since the language supplies no == for a plain struct.
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

// An identifier held as raw bytes; unlike GUID it has no integer fields, so byte order plays no
// part.
struct MAPIUID {
    BYTE ab[16];
};

// One 64-bit count of 100 ns steps since 1601, cut in two halves. Join them as (high << 32) | low,
// widening the high half before the shift.
struct FILETIME {
    std::uint32_t dwLowDateTime;
    std::uint32_t dwHighDateTime;
};

// A header for an opaque id of variable length. sizeof gives 5 and says nothing about the real
// size, which travels beside the pointer as cbEntryId or in SBinary::cb.
struct ENTRYID {
    BYTE abFlags[4];
    BYTE ab[1];
};

// cb counts bytes, and the data may contain zeros, so it must not be handled as a C string.
struct SBinary {
    ULONG cb;
    BYTE* lpb;
};

// This and the following arrays carry multi-valued properties: cValues elements, not bytes, at the
// pointer. The struct holds just the pointer, so copying it does not copy the elements.
struct SShortArray { ULONG cValues; std::int16_t* lpi; };
struct SLongArray { ULONG cValues; LONG* lpl; };
struct SRealArray { ULONG cValues; float* lpflt; };
struct SDoubleArray { ULONG cValues; double* lpdbl; };
struct SCurrencyArray { ULONG cValues; std::int64_t* lpcur; };
struct SAppTimeArray { ULONG cValues; double* lpat; };
struct SDateTimeArray { ULONG cValues; FILETIME* lpft; };
struct SBinaryArray { ULONG cValues; SBinary* lpbin; };
struct SLPSTRArray { ULONG cValues; char** lppszA; };
struct SWStringArray { ULONG cValues; char16_t** lppszW; };
struct SGuidArray { ULONG cValues; GUID* lpguid; };
struct SLargeIntegerArray { ULONG cValues; std::int64_t* lpli; };

// The union does not record which member was set; the low 16 bits of the property tag do. Check
// the type before reading: in a PT_ERROR value, err read as lpszW would be a wild pointer.
union PV {
    std::int16_t i;      // PT_SHORT
    LONG l;              // PT_LONG
    ULONG ul;
    float flt;           // PT_FLOAT
    double dbl;          // PT_DOUBLE
    // Sixteen bits wide, so it should be set through b and not through a C++ bool pointer.
    std::uint16_t b;     // PT_BOOLEAN
    std::int64_t cur;    // PT_CURRENCY
    double at;           // PT_APPTIME
    FILETIME ft;         // PT_SYSTIME
    char* lpszA;         // PT_STRING8
    SBinary bin;         // PT_BINARY
    char16_t* lpszW;     // PT_UNICODE
    GUID* lpguid;        // PT_CLSID
    std::int64_t li;     // PT_I8
    SShortArray MVi;
    SLongArray MVl;
    SRealArray MVflt;
    SDoubleArray MVdbl;
    SCurrencyArray MVcur;
    SAppTimeArray MVat;
    SDateTimeArray MVft;
    SBinaryArray MVbin;
    SLPSTRArray MVszA;
    SWStringArray MVszW;
    SGuidArray MVguid;
    SLargeIntegerArray MVli;
    SCODE err;           // PT_ERROR
    LONG x;              // PT_NULL, PT_OBJECT
};

// With 8-byte pointers this takes 24 bytes: 4 for the tag, 4 of padding and 16 for the union,
// whose counted members are the largest.
struct SPropValue {
    ULONG ulPropTag;
    // Puts Value at offset 8 explicitly, as its 8-byte members need.
    ULONG dwAlignPad;
    PV Value;
};

// Counted arrays with a variable tail: allocate with the sized forms below.
struct SPropTagArray {
    // Number of tags in use, which may be more than the one element declared below.
    ULONG cValues;
    ULONG aulPropTag[1];
};
// A tag list with room for N entries, for constants and locals. Its layout matches SPropTagArray
// at the front, which is what get() relies on, so new fields must not be put before or between
// these two.
template <ULONG N>
struct SizedSPropTagArray {
    ULONG cValues = N;
    ULONG aulPropTag[N];
    const SPropTagArray* get() const { return reinterpret_cast<const SPropTagArray*>(this); }
};
// Bytes for n tags, counted from the offset of the tail so that the declared element is not added
// twice: n = 3 gives 4 + 12 = 16. With n = 0 only the count remains.
constexpr std::size_t CbSPropTagArray(ULONG n) { return offsetof(SPropTagArray, aulPropTag) + sizeof(ULONG) * n; }

// One table row: cValues properties at lpProps, which is a separate block from the row set that
// holds the row.
struct SRow {
    ULONG ulAdrEntryPad;
    ULONG cValues;
    SPropValue* lpProps;
};
struct SRowSet {
    ULONG cRows;
    SRow aRow[1];
};
// With 8-byte pointers the tail starts at 8 and a row takes 16 bytes, so two rows need 8 + 32 =
// 40. Starting from sizeof(ULONG) would miss the 4 bytes of padding after cRows.
constexpr std::size_t CbSRowSet(ULONG n) { return offsetof(SRowSet, aRow) + sizeof(SRow) * n; }

// Field for field the same layout as SRow, as ADRLIST is the same as SRowSet. A change to one pair
// without the other breaks code that passes table rows on as recipients.
struct ADRENTRY {
    ULONG ulReserved1;
    ULONG cValues;
    SPropValue* rgPropVals;
};
struct ADRLIST {
    ULONG cEntries;
    ADRENTRY aEntries[1];
};
constexpr std::size_t CbADRLIST(ULONG n) { return offsetof(ADRLIST, aEntries) + sizeof(ADRENTRY) * n; }

using ENTRYLIST = SBinaryArray;

// One sort key; ulOrder takes a TABLE_SORT_ value.
struct SSortOrder {
    ULONG ulPropTag;
    ULONG ulOrder;
};
// Keys apply in array order, the first being the most significant. More than one key needs space
// beyond sizeof(SSortOrderSet).
struct SSortOrderSet {
    ULONG cSorts;
    ULONG cCategories;
    ULONG cExpanded;
    SSortOrder aSort[1];
};

// Tests (value & ulMask) against zero, in the sense that relBMR gives.
struct SBitMaskRestriction {
    ULONG relBMR;
    ULONG ulPropTag;
    ULONG ulMask;
};
// rt says which member of res is live; RES_BITMASK goes with resBitMask.
struct SRestriction {
    ULONG rt;
    union {
        SBitMaskRestriction resBitMask;
    } res;
};

// Reports one property that failed within a call that otherwise went through. ulIndex is the
// zero-based position in the array the caller passed.
struct SPropProblem {
    ULONG ulIndex;
    ULONG ulPropTag;
    SCODE scode;
};
struct SPropProblemArray {
    ULONG cProblem;
    SPropProblem aProblem[1];
};
// Two problems need 4 + 2 * 12 = 28 bytes.
constexpr std::size_t CbSPropProblemArray(ULONG n) {
    return offsetof(SPropProblemArray, aProblem) + sizeof(SPropProblem) * n;
}

// A named property: a property set and either a number (MNID_ID) or a name (MNID_STRING).
constexpr ULONG MNID_ID = 0;
constexpr ULONG MNID_STRING = 1;
struct MAPINAMEID {
    GUID* lpguid;
    ULONG ulKind;
    // ulKind selects the member. Reading lpwstrName from an MNID_ID entry would treat a number as
    // a pointer.
    union {
        LONG lID;
        char16_t* lpwstrName;
    } Kind;
};

struct MAPIINIT_0 {
    ULONG ulVersion;
    ULONG ulFlags;
};

struct STGOPTIONS {
    std::uint16_t usVersion;
    std::uint16_t reserved;
    ULONG ulSectorSize;
    const char16_t* pwcsTemplateFile;
};

// Allocation functions handed to the message-on-storage call.
using LPALLOCATEBUFFER = SCODE (*)(ULONG cb, void** out);
using LPALLOCATEMORE = SCODE (*)(ULONG cb, void* parent, void** out);
using LPFREEBUFFER = ULONG (*)(void* buffer);

// ---- Flags ------------------------------------------------------------------------------

constexpr ULONG MAPI_MULTITHREAD_NOTIFICATIONS = 0x00000001;
// Logon.
constexpr ULONG MAPI_LOGON_UI = 0x00000001;
constexpr ULONG MAPI_NEW_SESSION = 0x00000002;
constexpr ULONG MAPI_EXTENDED = 0x00000020;
constexpr ULONG MAPI_USE_DEFAULT = 0x00000040;
constexpr ULONG MAPI_PASSWORD_UI = 0x00020000;
// Shares its bit with MAPI_NEW_SESSION; this one belongs to Logoff, the other to logon.
constexpr ULONG MAPI_LOGOFF_UI = 0x00000002;
// Common.
constexpr ULONG MAPI_UNICODE = 0x80000000;
constexpr ULONG MAPI_MODIFY = 0x00000001;
constexpr ULONG MAPI_BEST_ACCESS = 0x00000010;
constexpr ULONG MAPI_DEFERRED_ERRORS = 0x00000008;
constexpr ULONG MAPI_CREATE = 0x00000002;
// The copy flags reuse the bits of MAPI_MODIFY and MAPI_CREATE, so passing an open flag to CopyTo
// by mistake would ask for a move.
constexpr ULONG MAPI_MOVE = 0x00000001;
constexpr ULONG MAPI_NOREPLACE = 0x00000002;
constexpr ULONG MAPI_DIALOG = 0x00000008;
constexpr ULONG OPEN_IF_EXISTS = 0x00000001;
constexpr ULONG AB_NO_DIALOG = 0x00000001;
constexpr ULONG MDB_NO_DIALOG = 0x00000001;
constexpr ULONG MAPI_DEFAULT_STORE = 0x00000001;
// Combined with DEL_FOLDERS this gives 0xC, which lets a folder be deleted with all its contents.
constexpr ULONG DEL_MESSAGES = 0x00000008;
constexpr ULONG DEL_FOLDERS = 0x00000004;
constexpr ULONG MESSAGE_DIALOG = 0x00000002;
// Saving.
constexpr ULONG KEEP_OPEN_READONLY = 0x00000001;
constexpr ULONG KEEP_OPEN_READWRITE = 0x00000002;
constexpr ULONG FORCE_SAVE = 0x00000004;
// Folder types.
constexpr ULONG FOLDER_ROOT = 0;
constexpr ULONG FOLDER_GENERIC = 1;
constexpr ULONG FOLDER_SEARCH = 2;
// Object types.
constexpr ULONG MAPI_STORE = 1;
// Object types are consecutive numbers, not bits; compare them with ==, since MAPI_FOLDER (3)
// would also pass a bit test for MAPI_STORE (1).
constexpr ULONG MAPI_ADDRBOOK = 2;
constexpr ULONG MAPI_FOLDER = 3;
constexpr ULONG MAPI_ABCONT = 4;
constexpr ULONG MAPI_MESSAGE = 5;
constexpr ULONG MAPI_MAILUSER = 6;
constexpr ULONG MAPI_ATTACH = 7;
constexpr ULONG MAPI_DISTLIST = 8;
constexpr ULONG MAPI_PROFSECT = 9;
constexpr ULONG MAPI_STATUS = 10;
constexpr ULONG MAPI_SESSION = 11;
// Resource types of the status table.
constexpr ULONG MAPI_SUBSYSTEM = 39;
// Tables.
constexpr ULONG TBL_ASYNC = 0x00000001;
constexpr ULONG TBL_BATCH = 0x00000002;
// The same bit as TBL_ASYNC, but meant for QueryRows: the cursor stays where it was.
constexpr ULONG TBL_NOADVANCE = 0x00000001;
constexpr ULONG TABLE_SORT_ASCEND = 0;
constexpr ULONG TABLE_SORT_DESCEND = 1;
constexpr BOOKMARK BOOKMARK_BEGINNING = 0;
constexpr BOOKMARK BOOKMARK_CURRENT = 1;
constexpr BOOKMARK BOOKMARK_END = 2;
constexpr ULONG TBLSTAT_COMPLETE = 0;
// Restrictions.
constexpr ULONG RES_BITMASK = 6;
// With the mask MSGFLAG_READ on the message flags, this keeps unread messages and BMR_NEZ keeps
// read ones. With several mask bits, EQZ needs all of them clear and NEZ needs one set.
constexpr ULONG BMR_EQZ = 0;
constexpr ULONG BMR_NEZ = 1;
// Message flags and status.
constexpr ULONG MSGFLAG_READ = 0x00000001;
constexpr ULONG MSGFLAG_UNMODIFIED = 0x00000002;
constexpr ULONG MSGFLAG_SUBMIT = 0x00000004;
constexpr ULONG MSGFLAG_UNSENT = 0x00000008;
constexpr ULONG MSGFLAG_HASATTACH = 0x00000010;
constexpr ULONG MSGFLAG_FROMME = 0x00000020;
constexpr ULONG MSGSTATUS_HIGHLIGHTED = 0x00000001;
constexpr ULONG MSGSTATUS_TAGGED = 0x00000002;
constexpr ULONG MSGSTATUS_HIDDEN = 0x00000004;
constexpr ULONG MSGSTATUS_DELMARKED = 0x00000008;
// Valid special folders of a store (PR_VALID_FOLDER_MASK).
constexpr ULONG FOLDER_IPM_SUBTREE_VALID = 0x00000001;
// The bits are added up in one mask: 0x3 says that the subtree and the inbox are both valid.
constexpr ULONG FOLDER_IPM_INBOX_VALID = 0x00000002;
constexpr ULONG FOLDER_IPM_OUTBOX_VALID = 0x00000004;
constexpr ULONG FOLDER_IPM_WASTEBASKET_VALID = 0x00000008;
constexpr ULONG FOLDER_IPM_SENTMAIL_VALID = 0x00000010;
constexpr ULONG FOLDER_VIEWS_VALID = 0x00000020;
constexpr ULONG FOLDER_COMMON_VIEWS_VALID = 0x00000040;
constexpr ULONG FOLDER_FINDER_VALID = 0x00000080;
// Recipients.
constexpr ULONG MAPI_ORIG = 0;
constexpr ULONG MAPI_TO = 1;
constexpr ULONG MAPI_CC = 2;
constexpr ULONG MAPI_BCC = 3;
constexpr ULONG MODRECIP_ADD = 0x00000002;
constexpr ULONG MODRECIP_MODIFY = 0x00000004;
constexpr ULONG MODRECIP_REMOVE = 0x00000008;
// Attachments.
constexpr ULONG NO_ATTACHMENT = 0;
constexpr ULONG ATTACH_BY_VALUE = 1;
constexpr ULONG ATTACH_EMBEDDED_MSG = 5;
// Named properties.
constexpr ULONG MAPI_NO_IDS = 0x00000001;
// Access (PR_ACCESS, PR_ACCESS_LEVEL).
constexpr ULONG MAPI_ACCESS_MODIFY = 0x00000001;
constexpr ULONG MAPI_ACCESS_READ = 0x00000002;
constexpr ULONG MAPI_ACCESS_DELETE = 0x00000004;
constexpr ULONG MAPI_ACCESS_CREATE_HIERARCHY = 0x00000008;
constexpr ULONG MAPI_ACCESS_CREATE_CONTENTS = 0x00000010;
constexpr ULONG MAPI_ACCESS_CREATE_ASSOCIATED = 0x00000020;

// Message files.
constexpr ULONG IMSG_NO_ISTG_COMMIT = 0x80000000;
// Structured storage modes and formats.
constexpr ULONG STGM_READ = 0x00000000;
// The access modes are the values 0, 1 and 2 and not independent bits. STGM_READ is zero, so a
// test with & can't find it.
constexpr ULONG STGM_WRITE = 0x00000001;
constexpr ULONG STGM_READWRITE = 0x00000002;
constexpr ULONG STGM_SHARE_EXCLUSIVE = 0x00000010;
// Joined to an access and a sharing mode with |: create, read-write and exclusive make 0x1012.
constexpr ULONG STGM_CREATE = 0x00001000;
constexpr ULONG STGM_TRANSACTED = 0x00010000;
constexpr ULONG STGFMT_STORAGE = 0;
constexpr ULONG STGFMT_DOCFILE = 5;
constexpr ULONG STGC_DEFAULT = 0;
constexpr ULONG STREAM_SEEK_SET = 0;
// The seek origins have the same numbers as SEEK_SET, SEEK_CUR and SEEK_END in C.
constexpr ULONG STREAM_SEEK_CUR = 1;
constexpr ULONG STREAM_SEEK_END = 2;

} // namespace mapi
