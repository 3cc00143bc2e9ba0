#pragma once
// Every public operation runs under the process-wide lock, and nothing thrown inside leaves the
// library. Internal to the library.
#include <mutex>
#include <new>
#include <utility>

#include "common/log/DebugLog.h"
#include "mailstore/Mapi.h"
#include "mailstore/MapiProcess.h"

namespace mevro {

// Runs `body` under the lock. An exception is logged with `method` (E_OUTOFMEMORY or
// E_UNEXPECTED) and the call answers what `onThrow` makes of that code.
template <class F, class OnThrow>
auto runGuarded(const char16_t* method, F&& body, OnThrow&& onThrow) -> decltype(body()) {
    HRESULT hr = E_UNEXPECTED;
    try {
        std::lock_guard<std::recursive_mutex> lock(processLock());
        return body();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
    }
    LOG_FAILED(method, hr);
    return onThrow(hr);
}

// Answers `onThrow` when the body throws.
template <class R, class F>
R guarded(const char16_t* method, R onThrow, F&& body) {
    return runGuarded(method, std::forward<F>(body), [&](HRESULT) -> R { return onThrow; });
}

// The same for operations that answer a result code: the code of what was thrown.
template <class F>
HRESULT guardedCall(const char16_t* method, F&& body) {
    return runGuarded(method, std::forward<F>(body), [](HRESULT hr) { return hr; });
}

// The same for operations without an answer.
template <class F>
void guardedVoid(const char16_t* method, F&& body) {
    try {
        std::lock_guard<std::recursive_mutex> lock(processLock());
        body();
    } catch (...) {
        LOG_FAILED(method, E_UNEXPECTED);
    }
}

} // namespace mevro

template <class F>
HRESULT CMAPI::sessionCall(const char16_t* method, F&& body) {
    return mevro::guardedCall(method, [&]() -> HRESULT {
        HRESULT hr = requireSession(method);
        if (FAILED(hr)) return hr;
        return body(method);
    });
}
