#pragma once
// The C entry points of libDuvaMsgStore.so, as the loader binds them with dlsym.
#include "msgstore/api/MapiInterfaces.h"

namespace mapi {

using PFN_MAPIInitialize = HRESULT (*)(void* mapiInit);
using PFN_MAPILogonEx = HRESULT (*)(ULONG_PTR uiParam, const char16_t* profileName, const char16_t* password,
                                    ULONG flags, IMAPISession** session);
using PFN_MAPIUninitialize = void (*)();
using PFN_MAPIAllocateBuffer = SCODE (*)(ULONG cb, void** out);
using PFN_MAPIAllocateMore = SCODE (*)(ULONG cb, void* parent, void** out);
using PFN_MAPIFreeBuffer = ULONG (*)(void* buffer);
using PFN_FreeProws = void (*)(SRowSet* rows);
using PFN_MAPIGetDefaultMalloc = IMalloc* (*)();
using PFN_OpenIMsgOnIStg = SCODE (*)(IMAPISession* session, LPALLOCATEBUFFER allocate, LPALLOCATEMORE allocateMore,
                                     LPFREEBUFFER freeBuffer, IMalloc* malloc, void* callerData, IStorage* storage,
                                     void* callRelease, ULONG codePage, ULONG flags, IMessage** message);
using PFN_StgCreateStorageEx = HRESULT (*)(const char16_t* path, ULONG mode, ULONG format, ULONG attributes,
                                           STGOPTIONS* options, void* securityDescriptor, const IID* iid,
                                           void** out);
using PFN_StgOpenStorage = HRESULT (*)(const char16_t* path, IStorage* priority, ULONG mode,
                                       char16_t** exclude, ULONG reserved, IStorage** out);
using PFN_WriteClassStg = HRESULT (*)(IStorage* storage, const CLSID* clsid);

// What the last message-file read on the calling thread noticed: `which` 0 gives the warnings
// about skipped parts (one a line), 1 why the file was refused. *text is null when there is
// nothing to tell; otherwise free it with MAPIFreeBuffer.
constexpr ULONG MS_NOTES_WARNINGS = 0;
constexpr ULONG MS_NOTES_REFUSAL = 1;
using PFN_MSGetFileNotes = HRESULT (*)(ULONG which, char16_t** text);

// Test-only fault hooks (see FaultKind). `arg` selects the target where the kind has one (the
// object number for OpenObject), `count` is how many times the fault fires, `code` the answer.
using PFN_MSSetFault = void (*)(ULONG kind, std::uint64_t arg, ULONG count, HRESULT code);
using PFN_MSClearFaults = void (*)();

enum class FaultKind : ULONG {
    Logon = 1,           // MAPILogonEx fails with `code` (default MAPI_E_LOGON_FAILED)
    TableBusy = 2,       // QueryRows answers MAPI_E_BUSY
    WaitNoSupport = 3,   // WaitForCompletion answers MAPI_E_NO_SUPPORT
    DeleteFolder = 4,    // DeleteFolder answers `code` (default MAPI_E_EXTENDED_ERROR)
    OpenObject = 5,      // opening object number `arg` answers `code` (default MAPI_E_CALL_FAILED)
};

} // namespace mapi
