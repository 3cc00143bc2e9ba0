#pragma once
// What every object of one message store shares: the profile database and the store's row.
// `guarded` runs a call under the database lock and turns StoreError into its code.
#include <memory>
#include <new>

#include "msgstore/api/MapiCodes.h"
#include "msgstore/store/ProfileDb.h"

namespace msgstore {

struct StoreCtx {
    std::shared_ptr<ProfileDb> db;
    StoreRow store;
};

template <class F>
HRESULT guarded(ProfileDb& db, F&& f) {
    try {
        std::lock_guard<std::recursive_mutex> g(db.mutex);
        return f();
    } catch (const StoreError& e) {
        return e.hr;
    } catch (const std::bad_alloc&) {
        return mapi::MAPI_E_NOT_ENOUGH_MEMORY;
    }
}

} // namespace msgstore
