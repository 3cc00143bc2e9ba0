/*
 * Gives names to the status values that the message-store and storage calls return. They are
 * HRESULTs: the top bit marks failure, the next bits the facility and the low 16 bits the code.
 * Callers can therefore use FAILED first and compare with a single name only where one case needs
 * its own handling.
 */
#pragma once
// Result codes of the message-store interface.
#include "msgstore/api/MapiDefs.h"

namespace mapi {

// The names set to E_ constants are the same values under a second name, so a switch that lists
// both E_FAIL and this one does not compile.
constexpr SCODE MAPI_E_CALL_FAILED = E_FAIL;
constexpr SCODE MAPI_E_NOT_ENOUGH_MEMORY = E_OUTOFMEMORY;
constexpr SCODE MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
constexpr SCODE MAPI_E_INTERFACE_NOT_SUPPORTED = makeHResult(0x80004002u);
constexpr SCODE MAPI_E_NO_ACCESS = E_ACCESSDENIED;
constexpr SCODE MAPI_E_NO_SUPPORT = makeHResult(0x80040102u);
constexpr SCODE MAPI_E_BAD_CHARWIDTH = makeHResult(0x80040103u);
constexpr SCODE MAPI_E_UNKNOWN_FLAGS = makeHResult(0x80040106u);
constexpr SCODE MAPI_E_INVALID_ENTRYID = makeHResult(0x80040107u);
constexpr SCODE MAPI_E_INVALID_OBJECT = makeHResult(0x80040108u);
constexpr SCODE MAPI_E_OBJECT_DELETED = makeHResult(0x8004010Au);
constexpr SCODE MAPI_E_BUSY = makeHResult(0x8004010Bu);
constexpr SCODE MAPI_E_NOT_FOUND = makeHResult(0x8004010Fu);
constexpr SCODE MAPI_E_LOGON_FAILED = makeHResult(0x80040111u);
constexpr SCODE MAPI_E_TOO_COMPLEX = makeHResult(0x80040117u);
constexpr SCODE MAPI_E_EXTENDED_ERROR = makeHResult(0x80040119u);
constexpr SCODE MAPI_E_COMPUTED = makeHResult(0x8004011Au);
constexpr SCODE MAPI_E_CORRUPT_DATA = makeHResult(0x8004011Bu);
constexpr SCODE MAPI_E_UNKNOWN_ENTRYID = makeHResult(0x80040201u);
constexpr SCODE MAPI_E_CORRUPT_STORE = makeHResult(0x80040600u);
constexpr SCODE MAPI_E_COLLISION = makeHResult(0x80040604u);
constexpr SCODE MAPI_E_NOT_INITIALIZED = makeHResult(0x80040605u);
constexpr SCODE MAPI_E_HAS_FOLDERS = makeHResult(0x80040609u);
constexpr SCODE MAPI_E_HAS_MESSAGES = makeHResult(0x8004060Au);
// The top bit is clear in the MAPI_W_ values, so FAILED() is false for them. Code that must notice
// a partly done call has to compare with them by name.
constexpr SCODE MAPI_W_ERRORS_RETURNED = makeHResult(0x00040380u);
constexpr SCODE MAPI_W_PARTIAL_COMPLETION = makeHResult(0x00040680u);

// Storage codes use facility 3 (0x8003xxxx), so they never equal a MAPI code; 0x80030002 carries
// the Win32 file-not-found number 2 in its low half.
constexpr SCODE STG_E_FILENOTFOUND = makeHResult(0x80030002u);
constexpr SCODE STG_E_PATHNOTFOUND = makeHResult(0x80030003u);
constexpr SCODE STG_E_ACCESSDENIED = makeHResult(0x80030005u);
constexpr SCODE STG_E_WRITEFAULT = makeHResult(0x8003001Du);
constexpr SCODE STG_E_READFAULT = makeHResult(0x8003001Eu);
constexpr SCODE STG_E_INVALIDPARAMETER = makeHResult(0x80030057u);
constexpr SCODE STG_E_INVALIDHEADER = makeHResult(0x800300FBu);
constexpr SCODE STG_E_INVALIDFLAG = makeHResult(0x800300FFu);

} // namespace mapi
