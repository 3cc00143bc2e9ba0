#pragma once
// The process's one mail session: initialise the service, log on to the default profile, and
// the cache of opened message stores. Internal to the library.
#include <cstdint>
#include <string>
#include <vector>

#include "msgstore/api/MapiInterfaces.h"
#include "platform/error/HResult.h"

// One opened store of the cache; holds one reference (copies add one).
struct _MSG_STORE_CACHE_ENTRY {
    std::u16string name;
    mapi::IMsgStore* store = nullptr;

    _MSG_STORE_CACHE_ENTRY(const std::u16string& storeName, mapi::IMsgStore* opened);  // takes the reference
    _MSG_STORE_CACHE_ENTRY(const _MSG_STORE_CACHE_ENTRY& other);
    _MSG_STORE_CACHE_ENTRY& operator=(const _MSG_STORE_CACHE_ENTRY& other);
    ~_MSG_STORE_CACHE_ENTRY();
};

class CMapiInstance {
public:
    // Session start. A failure leaves the session null (and logged): the instance stays, so
    // later binds fail until the process ends the session.
    CMapiInstance();
    // Session end. When the logoff fails the session and the stores are left as they are.
    ~CMapiInstance();
    CMapiInstance(const CMapiInstance&) = delete;
    CMapiInstance& operator=(const CMapiInstance&) = delete;

    HRESULT logOff();

    mapi::IMAPISession* session() const { return m_session; }
    std::vector<_MSG_STORE_CACHE_ENTRY>& stores() { return m_stores; }
    // Tells sessions apart: a CMAPI bound to an ended session is unbound.
    std::uint64_t number() const { return m_number; }

private:
    std::vector<_MSG_STORE_CACHE_ENTRY> m_stores;
    mapi::IMAPISession* m_session = nullptr;
    bool m_initialized = false;
    std::uint64_t m_number;
};
