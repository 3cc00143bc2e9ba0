#pragma once
// Keeps exceptions inside the library: an exported operation runs its body through
// `guarded`, which turns anything thrown into a logged result code.
#include <new>

#include "common/log/DebugLog.h"
#include "platform/error/HResult.h"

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
        LOG_FAILED(method, hr);
    } catch (...) {
    }
    return hr;
}

} // namespace dorvik
