/*
 * Keeps the process-wide state of the mail library: the loaded message-store service, the current
 * session object and the special-folder table. The service and the session are created on first
 * request under one recursive lock and handed out as plain pointers or references, so callers hold
 * that lock for as long as they use the session. Ending the session also empties the folder table,
 * while the service stays loaded so that its buffers can still be freed.
 */
#include "mailstore/MapiProcess.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "common/log/DebugLog.h"
#include "mailstore/MapiInstance.h"
#include "mailstore/SpecialFolderTable.h"
#include "platform/text/Utf.h"

namespace mevro {

namespace {

// Never unloaded once loaded: objects of the service may be released at any time before exit.
std::atomic<const msgstore::MsgStoreLibrary*>& loadedService() {
    static std::atomic<const msgstore::MsgStoreLibrary*> lib{nullptr};
    return lib;
}

// Not destroyed at exit: a session that the program did not end stays with the process.
CMapiInstance*& instanceSlot() {
    static CMapiInstance* slot = nullptr;
    return slot;
}

} // namespace

std::recursive_mutex& processLock() {
    static std::recursive_mutex m;
    return m;
}

const msgstore::MsgStoreLibrary* service() {
    std::lock_guard<std::recursive_mutex> g(processLock());
    // Atomic because freeBuffer and freeRows read this pointer without taking the lock.
    if (const msgstore::MsgStoreLibrary* lib = loadedService().load()) return lib;
    std::string error;
    std::unique_ptr<msgstore::MsgStoreLibrary> loaded = msgstore::MsgStoreLibrary::load(&error);
    if (!loaded) {
        LOG_ERR(u" (mevro::service)", u"Mail service not available: %s", platform::fromUtf8(error));
        return nullptr;
    }
    loadedService().store(loaded.get());
    return loaded.release();
}

CMapiInstance& instance() {
    std::lock_guard<std::recursive_mutex> g(processLock());
    CMapiInstance*& slot = instanceSlot();
    if (!slot) slot = new CMapiInstance;
    return *slot;
}

CMapiInstance* currentInstance() {
    std::lock_guard<std::recursive_mutex> g(processLock());
    return instanceSlot();
}

void destroyInstance() {
    std::lock_guard<std::recursive_mutex> g(processLock());
    // The slot is null before the destructor starts, so a call to currentInstance() made during
    // the teardown gets null and not the dying object.
    delete std::exchange(instanceSlot(), nullptr);
    folderTable().clear();
}

CSpecialFolderTable& folderTable() {
    static CSpecialFolderTable table;
    return table;
}

// Never triggers a load: a buffer of the service can exist only once the service is loaded.
void freeBuffer(void* buffer) {
    if (!buffer) return;
    if (const msgstore::MsgStoreLibrary* lib = loadedService().load()) lib->MAPIFreeBuffer(buffer);
}

void freeRows(mapi::SRowSet* rows) {
    if (!rows) return;
    if (const msgstore::MsgStoreLibrary* lib = loadedService().load()) lib->FreeProws(rows);
}

} // namespace mevro
