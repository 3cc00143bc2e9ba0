/*
 * Opens the service's shared library and resolves its C entry points by name into the function
 * pointers of one object. The handle goes into that object before the first lookup, so a failed
 * lookup still closes the library through the destructor. The caller gets a fully bound object or
 * null, not one with some pointers missing.
 */
#include "msgstore/api/MsgStoreLibrary.h"

#include <cstdlib>
#include <dlfcn.h>

namespace msgstore {

std::unique_ptr<MsgStoreLibrary> MsgStoreLibrary::load(std::string* error) {
    // A variable that is set but empty counts as unset. RTLD_NOW makes unresolved symbols fail
    // here, not at some later call.
    const char* env = std::getenv("DUVA_MSGSTORE_LIBRARY");
    std::string name = env && *env ? env : "libDuvaMsgStore.so";
    void* h = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (error) {
            const char* e = ::dlerror();
            *error = e ? e : "cannot load " + name;
        }
        return nullptr;
    }
    std::unique_ptr<MsgStoreLibrary> lib(new MsgStoreLibrary);
    lib->handle_ = h;
    bool ok = true;
    auto bind = [&](auto& fn, const char* symbol) {
        void* p = ::dlsym(h, symbol);
        if (!p) {
            // Binding goes on after a miss, but `error` keeps the first missing name.
            if (ok && error) *error = std::string("missing entry point ") + symbol;
            ok = false;
        }
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(p);
    };
    bind(lib->MAPIInitialize, "MAPIInitialize");
    bind(lib->MAPILogonEx, "MAPILogonEx");
    bind(lib->MAPIUninitialize, "MAPIUninitialize");
    bind(lib->MAPIAllocateBuffer, "MAPIAllocateBuffer");
    bind(lib->MAPIAllocateMore, "MAPIAllocateMore");
    bind(lib->MAPIFreeBuffer, "MAPIFreeBuffer");
    bind(lib->FreeProws, "FreeProws");
    bind(lib->MAPIGetDefaultMalloc, "MAPIGetDefaultMalloc");
    bind(lib->OpenIMsgOnIStg, "OpenIMsgOnIStg");
    bind(lib->StgCreateStorageEx, "StgCreateStorageEx");
    bind(lib->StgOpenStorage, "StgOpenStorage");
    bind(lib->WriteClassStg, "WriteClassStg");
    bind(lib->MSGetFileNotes, "MSGetFileNotes");
    bind(lib->MSSetFault, "MSSetFault");
    bind(lib->MSClearFaults, "MSClearFaults");
    if (!ok) return nullptr;
    return lib;
}

MsgStoreLibrary::~MsgStoreLibrary() {
    if (handle_) ::dlclose(handle_);
}

} // namespace msgstore
