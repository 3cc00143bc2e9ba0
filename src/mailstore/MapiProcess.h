#pragma once
// What the library keeps once per process: the lock every public operation takes, the loaded
// message-store service, the mail session with its store cache, and the special-folder table.
// Internal to the library.
#include <cstdint>
#include <mutex>

#include "msgstore/api/MsgStoreLibrary.h"

class CMapiInstance;
class CSpecialFolderTable;

namespace mevro {

// Taken around every public operation and the lazy creations; recursive, as operations call
// one another.
std::recursive_mutex& processLock();

// The service, loaded on first use and kept loaded for the rest of the process (listed
// records may hold its objects until the very end). Null while it cannot be loaded; each call
// tries again.
const msgstore::MsgStoreLibrary* service();

// The current session, creating (and logging on) when there is none.
CMapiInstance& instance();
// The current session or null.
CMapiInstance* currentInstance();
// Ends the current session; the next instance() logs on again.
void destroyInstance();

// The special-folder table; it lives until the process ends (cleanup only empties it).
CSpecialFolderTable& folderTable();

// The service's buffer functions; safe no-ops while the service is not loaded.
void freeBuffer(void* buffer);
void freeRows(mapi::SRowSet* rows);

} // namespace mevro
