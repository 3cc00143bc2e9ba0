/*
 * Owns the mail session and the cache of opened stores, from starting the service to logging off.
 * The constructor loads the service, initialises it and logs on; a step that fails is logged and
 * ends the work there, so callers must check the session. The destructor goes the other way, but
 * keeps everything alive when the log-off fails.
 */
#include "mailstore/MapiInstance.h"

#include <atomic>

#include "common/log/DebugLog.h"
#include "mailstore/MapiProcess.h"

namespace {

// Starts at 1, so the 0 of an object that was never bound matches no session.
std::uint64_t nextSessionNumber() {
    static std::atomic<std::uint64_t> n{0};
    return ++n;
}

} // namespace

// Takes over the caller's reference without adding one; copies add their own.
_MSG_STORE_CACHE_ENTRY::_MSG_STORE_CACHE_ENTRY(const std::u16string& storeName, mapi::IMsgStore* opened)
    : name(storeName), store(opened) {}

_MSG_STORE_CACHE_ENTRY::_MSG_STORE_CACHE_ENTRY(const _MSG_STORE_CACHE_ENTRY& other)
    : name(other.name), store(other.store) {
    if (store) store->AddRef();
}

_MSG_STORE_CACHE_ENTRY& _MSG_STORE_CACHE_ENTRY::operator=(const _MSG_STORE_CACHE_ENTRY& other) {
    if (this != &other) {
        // Added before the release: if both entries hold the same store, releasing first could
        // free it.
        if (other.store) other.store->AddRef();
        if (store) store->Release();
        name = other.name;
        store = other.store;
    }
    return *this;
}

_MSG_STORE_CACHE_ENTRY::~_MSG_STORE_CACHE_ENTRY() {
    if (store) store->Release();
}

CMapiInstance::CMapiInstance() : m_number(nextSessionNumber()) {
    // Nothing to initialise for OLE here: message files are opened through the service.
    const msgstore::MsgStoreLibrary* lib = mevro::service();
    if (!lib) {
        LOG_FAILED(u" (CMapiInstance::CMapiInstance)", E_FAIL);
        return;
    }
    mapi::MAPIINIT_0 init{0, mapi::MAPI_MULTITHREAD_NOTIFICATIONS};
    HRESULT hr = lib->MAPIInitialize(&init);
    if (FAILED(hr)) {
        LOG_FAILED(u" (CMapiInstance::CMapiInstance)", hr);
        return;
    }
    m_initialized = true;
    // The default profile; a password is asked for only where the profile needs one.
    hr = lib->MAPILogonEx(0, u"", nullptr, mapi::MAPI_USE_DEFAULT | mapi::MAPI_PASSWORD_UI, &m_session);
    if (FAILED(hr)) {
        LOG_FAILED(u" (CMapiInstance::CMapiInstance)", hr);
        if (m_session) m_session->Release();
        m_session = nullptr;
    }
}

CMapiInstance::~CMapiInstance() {
    HRESULT hr = logOff();
    if (FAILED(hr)) {
        LOG_FAILED(u" (CMapiInstance::~CMapiInstance)", hr);
        // The session stays alive for the rest of the process, with its stores.
        for (_MSG_STORE_CACHE_ENTRY& e : m_stores) e.store = nullptr;
        return;
    }
    if (m_session) m_session->Release();
    m_session = nullptr;
    // The stores must be released before MAPIUninitialize ends the service they belong to.
    m_stores.clear();
    if (m_initialized) {
        if (const msgstore::MsgStoreLibrary* lib = mevro::service()) lib->MAPIUninitialize();
    }
}

HRESULT CMapiInstance::logOff() {
    // No session counts as success, so the destructor still uninitialises after a refused logon.
    if (!m_session) return S_OK;
    return LOG_IF_FAILED(u" (CMapiInstance::logOff)", m_session->Logoff(0, mapi::MAPI_LOGOFF_UI, 0));
}
