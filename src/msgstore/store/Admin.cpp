/*
 * Creates profiles, stores and address-book users. Changes to the profile list go through
 * updateProfiles, while stores and users are written to the profile's own database through
 * withProfile. Each database change runs in a write transaction, and the new entry id is handed
 * out after the commit.
 */
#include "msgstore/store/Admin.h"

#include <sys/stat.h>

#include "msgstore/api/MailHome.h"
#include "msgstore/api/MapiCodes.h"
#include "msgstore/store/ProfileDb.h"
#include "platform/folders/KnownFolders.h"

namespace msgstore::admin {

using namespace mapi;

namespace {

// The comparison is exact, so names that differ in case are different profiles.
bool profileExists(std::u16string_view name) {
    for (const auto& n : readProfiles().names)
        if (n == name) return true;
    return false;
}

// Opens the named profile's database for the length of one call and runs f on it with the database
// mutex held. A StoreError thrown by the open or by f becomes the returned code.
template <class F>
HRESULT withProfile(std::u16string_view profile, F&& f) {
    if (!profileExists(profile)) return MAPI_E_NOT_FOUND;
    try {
        ProfileDb db(profileDbPath(profile));
        std::lock_guard<std::recursive_mutex> g(db.mutex);
        return f(db);
    } catch (const StoreError& e) {
        return e.hr;
    }
}

} // namespace

HRESULT createProfile(std::u16string_view name, bool makeDefault) {
    if (!isValidProfileName(name)) return MAPI_E_INVALID_PARAMETER;
    return updateProfiles([&](ProfileList& list) -> HRESULT {
        for (const auto& n : list.names)
            if (n == name) return MAPI_E_COLLISION;
        std::string path = profileDbPath(name);
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return MAPI_E_COLLISION;  // a database without a profile entry
        try {
            // The database is created before the name is listed, so a failed creation adds no
            // profile entry.
            ProfileDb::create(path);
        } catch (const StoreError& e) {
            return e.hr;
        }
        list.names.emplace_back(name);
        // An empty default name also triggers this, so the first profile becomes the default even
        // when makeDefault is false.
        if (makeDefault || list.defaultName.empty()) list.defaultName = std::u16string(name);
        return S_OK;
    });
}

HRESULT setDefaultProfile(std::u16string_view name) {
    return updateProfiles([&](ProfileList& list) -> HRESULT {
        for (const auto& n : list.names)
            if (n == name) {
                list.defaultName = n;
                return S_OK;
            }
        return MAPI_E_NOT_FOUND;
    });
}

HRESULT createStore(std::u16string_view profile, std::u16string_view storeName, bool bare, Bytes* storeEntryId) {
    if (storeName.empty()) return MAPI_E_INVALID_PARAMETER;
    return withProfile(profile, [&](ProfileDb& db) -> HRESULT {
        // Begins before the name check so that check and insert belong to one transaction; a
        // collision returns without committing.
        Txn t(db.db(), true);
        for (const StoreRow& s : db.stores())
            if (s.name == storeName) return MAPI_E_COLLISION;
        StoreRow row = db.createStore(storeName, bare);
        t.commit();
        if (storeEntryId) *storeEntryId = eid::store(row.uid);
        return S_OK;
    });
}

HRESULT addUser(std::u16string_view profile, std::u16string_view displayName, std::u16string_view addrType,
                std::u16string_view emailAddress, std::u16string_view smtpAddress, Bytes* entryId) {
    return withProfile(profile, [&](ProfileDb& db) -> HRESULT {
        PropBag bag;
        auto put = [&bag](PropValue v) { bag[v.id()] = std::move(v); };
        put(PropValue::ofString(PR_DISPLAY_NAME_W, displayName));
        put(PropValue::ofString(PR_ADDRTYPE_W, addrType));
        put(PropValue::ofString(PR_EMAIL_ADDRESS_W, emailAddress));
        // An empty SMTP address is left out of the bag instead of being stored as an empty string.
        if (!smtpAddress.empty()) put(PropValue::ofString(PR_SMTP_ADDRESS_W, smtpAddress));
        Txn t(db.db(), true);
        std::uint64_t num = db.addUser(bag);
        eid::Uid ab = db.addressBookUid();
        t.commit();
        if (entryId) *entryId = eid::object(ab, num);
        return S_OK;
    });
}

} // namespace msgstore::admin
