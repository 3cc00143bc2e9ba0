// The C entry points of libDuvaMsgStore.so, bound by the loader with dlsym.
#include <atomic>

#include "common/Export.h"
#include "msgstore/api/MapiEntryPoints.h"
#include "msgstore/core/Faults.h"
#include "msgstore/core/MapiAlloc.h"
#include "msgstore/msgfile/ReadNotes.h"
#include "msgstore/msgfile/StorageApi.h"
#include "msgstore/store/SessionImpl.h"
#include "platform/text/Utf.h"

using namespace mapi;

namespace {
// Counts initialisations that have not yet been balanced by MAPIUninitialize. Among the entry
// points here, MAPILogonEx alone consults it and refuses to log on while it is zero.
std::atomic<int> g_initCount{0};
} // namespace

extern "C" {

// A null argument is accepted and means default settings. Otherwise the version must be 0 and the
// multithread notification bit is the one flag allowed; a rejected call leaves the count
// unchanged.
DUVA_EXPORT HRESULT MAPIInitialize(void* mapiInit) {
    if (mapiInit) {
        const auto* init = static_cast<const MAPIINIT_0*>(mapiInit);
        if (init->ulVersion != 0) return makeHResult(0x80040110u);  // MAPI_E_VERSION
        if (init->ulFlags & ~MAPI_MULTITHREAD_NOTIFICATIONS) return MAPI_E_UNKNOWN_FLAGS;
    }
    // Runs on each accepted call, not just the first, and before the count is raised.
    msgstore::faults::loadFromEnvironment();
    ++g_initCount;
    return S_OK;
}

DUVA_EXPORT void MAPIUninitialize() {
    int n = g_initCount.load();
    // The compare-and-swap loop keeps surplus calls from taking the count below zero. A failed
    // exchange reloads n: if two threads both see 1, one stores 0 and the other then reads 0 and
    // stops.
    while (n > 0 && !g_initCount.compare_exchange_weak(n, n - 1)) {
    }
}

DUVA_EXPORT HRESULT MAPILogonEx(ULONG_PTR /*uiParam*/, const char16_t* profileName, const char16_t* /*password*/,
                                ULONG flags, IMAPISession** session) {
    if (!session) return MAPI_E_INVALID_PARAMETER;
    *session = nullptr;
    // Checked after *session is cleared, so a caller that logs on too early still gets a null
    // session.
    if (g_initCount.load() <= 0) return MAPI_E_NOT_INITIALIZED;
    return msgstore::SessionImpl::logon(profileName, flags, session);
}

DUVA_EXPORT SCODE MAPIAllocateBuffer(ULONG cb, void** out) { return msgstore::allocateBuffer(cb, out); }
DUVA_EXPORT SCODE MAPIAllocateMore(ULONG cb, void* parent, void** out) { return msgstore::allocateMore(cb, parent, out); }
DUVA_EXPORT ULONG MAPIFreeBuffer(void* buffer) { return msgstore::freeBuffer(buffer); }
DUVA_EXPORT void FreeProws(SRowSet* rows) { msgstore::freeRows(rows); }
DUVA_EXPORT IMalloc* MAPIGetDefaultMalloc() { return msgstore::defaultMalloc(); }

DUVA_EXPORT SCODE OpenIMsgOnIStg(IMAPISession* /*session*/, LPALLOCATEBUFFER allocate, LPALLOCATEMORE allocateMore,
                                 LPFREEBUFFER freeBuffer, IMalloc* malloc, void* /*callerData*/, IStorage* storage,
                                 void* /*callRelease*/, ULONG /*codePage*/, ULONG flags, IMessage** message) {
    // The caller's allocators must be present, but they are not passed on; the open uses just the
    // storage, the flags and the output pointer.
    if (!allocate || !allocateMore || !freeBuffer || !malloc) return MAPI_E_INVALID_PARAMETER;
    return msgstore::openMessageOnStorage(storage, flags, message);
}

DUVA_EXPORT HRESULT StgCreateStorageEx(const char16_t* path, ULONG mode, ULONG format, ULONG /*attributes*/,
                                       STGOPTIONS* options, void* /*securityDescriptor*/, const IID* iid, void** out) {
    return msgstore::createStorage(path, mode, format, options, iid, out);
}

DUVA_EXPORT HRESULT StgOpenStorage(const char16_t* path, IStorage* priority, ULONG mode, char16_t** exclude,
                                   ULONG /*reserved*/, IStorage** out) {
    // Neither a priority storage nor an exclusion list is supported, so passing one fails instead
    // of being ignored.
    if (priority || exclude) return STG_E_INVALIDPARAMETER;
    return msgstore::openStorage(path, mode, out);
}

DUVA_EXPORT HRESULT WriteClassStg(IStorage* storage, const CLSID* clsid) { return msgstore::writeClass(storage, clsid); }

DUVA_EXPORT HRESULT MSGetFileNotes(ULONG which, char16_t** text) {
    // Values above MS_NOTES_REFUSAL are rejected; accepted values other than it select the
    // warnings.
    if (!text || which > MS_NOTES_REFUSAL) return MAPI_E_INVALID_PARAMETER;
    *text = nullptr;
    const msgstore::ReadNotes& notes = msgstore::lastReadNotes();
    std::string joined;
    if (which == MS_NOTES_REFUSAL) {
        joined = notes.error;
    } else {
        // A newline goes in front of a warning once there is text before it, so "a" and "b" become
        // "a\nb" with no trailing newline.
        for (const std::string& w : notes.warnings) joined += (joined.empty() ? "" : "\n") + w;
    }
    // Having no notes counts as success with a null *text, so callers must test the pointer as
    // well as the result.
    if (joined.empty()) return S_OK;
    std::u16string wide = platform::fromUtf8(joined);
    // The terminator is added before the copy so that the byte size covers it: "ab" gives 3 units,
    // hence 6 bytes. The buffer comes from allocCopy, and MAPIFreeBuffer releases it.
    wide.push_back(u'\0');
    *text = static_cast<char16_t*>(msgstore::allocCopy(wide.data(), wide.size() * 2, nullptr));
    return *text ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
}

DUVA_EXPORT void MSSetFault(ULONG kind, std::uint64_t arg, ULONG count, HRESULT code) {
    msgstore::faults::set(static_cast<FaultKind>(kind), arg, count, code);
}

DUVA_EXPORT void MSClearFaults() { msgstore::faults::clear(); }

} // extern "C"
