#pragma once
// Loads the message-store service (libDuvaMsgStore.so) with dlopen and binds its entry points.
// A missing library or entry point means the mail client is not installed.
//
//   auto lib = msgstore::MsgStoreLibrary::load();
//   mapi::MAPIINIT_0 init{0, mapi::MAPI_MULTITHREAD_NOTIFICATIONS};
//   lib->MAPIInitialize(&init);
//   mapi::IMAPISession* session = nullptr;
//   lib->MAPILogonEx(0, nullptr, nullptr, mapi::MAPI_USE_DEFAULT | mapi::MAPI_PASSWORD_UI, &session);
//   ... session->Logoff(0, mapi::MAPI_LOGOFF_UI, 0); session->Release(); lib->MAPIUninitialize();
//
// Keep the library object alive until every object obtained from it has been released.
#include <memory>
#include <string>

#include "msgstore/api/MapiEntryPoints.h"

namespace msgstore {

class MsgStoreLibrary {
public:
    // $DUVA_MSGSTORE_LIBRARY when set, else "libDuvaMsgStore.so" on the caller's library path
    // (the programs' own folder). Null when it cannot be loaded; `error` then says why.
    static std::unique_ptr<MsgStoreLibrary> load(std::string* error = nullptr);
    ~MsgStoreLibrary();
    MsgStoreLibrary(const MsgStoreLibrary&) = delete;
    MsgStoreLibrary& operator=(const MsgStoreLibrary&) = delete;

    mapi::PFN_MAPIInitialize MAPIInitialize = nullptr;
    mapi::PFN_MAPILogonEx MAPILogonEx = nullptr;
    mapi::PFN_MAPIUninitialize MAPIUninitialize = nullptr;
    mapi::PFN_MAPIAllocateBuffer MAPIAllocateBuffer = nullptr;
    mapi::PFN_MAPIAllocateMore MAPIAllocateMore = nullptr;
    mapi::PFN_MAPIFreeBuffer MAPIFreeBuffer = nullptr;
    mapi::PFN_FreeProws FreeProws = nullptr;
    mapi::PFN_MAPIGetDefaultMalloc MAPIGetDefaultMalloc = nullptr;
    mapi::PFN_OpenIMsgOnIStg OpenIMsgOnIStg = nullptr;
    mapi::PFN_StgCreateStorageEx StgCreateStorageEx = nullptr;
    mapi::PFN_StgOpenStorage StgOpenStorage = nullptr;
    mapi::PFN_WriteClassStg WriteClassStg = nullptr;
    mapi::PFN_MSGetFileNotes MSGetFileNotes = nullptr;
    // Test-only fault hooks.
    mapi::PFN_MSSetFault MSSetFault = nullptr;
    mapi::PFN_MSClearFaults MSClearFaults = nullptr;

private:
    MsgStoreLibrary() = default;
    void* handle_ = nullptr;
};

} // namespace msgstore
