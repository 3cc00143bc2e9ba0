#pragma once
// Keeps exceptions inside the library: an exported operation runs its body through
// `guarded`, which turns anything thrown into a logged result code.
#include <new>

#include "common/log/DebugLog.h"
#include "platform/error/HResult.h"

// Logs a failure where it is detected.
#define DORVIK_LOG_FAIL(method, hr) LOG_ERR(method, u"Error Code: %x", static_cast<unsigned>(hr))

namespace dorvik {

template <class Body>
HRESULT guarded(const char16_t* method, Body&& body) noexcept {
    HRESULT hr = E_FAIL;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_FAIL;
    }
    try {
        DORVIK_LOG_FAIL(method, hr);
    } catch (...) {
    }
    return hr;
}

} // namespace dorvik
