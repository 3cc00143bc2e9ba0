// "MAX SIZE" and "CURRENT SIZE" in the registry, and the lock that serialises "CURRENT SIZE"
// between the threads and processes of one user.
#include <mutex>

#include "common/ProductNames.h"
#include "common/log/DebugLog.h"
#include "engine/restore/RestorePoint.h"
#include "platform/lock/NamedMutex.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryTypes.h"

namespace reg = platform::registry;
using platform::lock::NamedMutex;

namespace {

// The client's counters live under this key; each use opens it below `CurrentUser`, so every user
// has a separate limit and total. The sharing server's counts lie under other keys, built by
// `serverKeyPath`.
const std::u16string kKeyPath = std::u16string(product::kClientRegKey) + u"\\RestorePoint";
constexpr std::u16string_view kMaxSize = u"MAX SIZE";
constexpr std::u16string_view kCurrentSize = u"CURRENT SIZE";
constexpr std::u16string_view kMutexName = product::kRestoreSizeMutex;

// Opened once per process and kept for its life.
std::mutex g_createGuard;
// Shared by the threads of this process; `createRegistryMutex` fills it before `RegistryLock`
// waits on it.
NamedMutex g_registryMutex;

// Holds the registry lock for a scope; created on first use when the engine has not yet.
class RegistryLock {
public:
    // The constructor cannot return a failure, so it keeps one in `hr_`. Callers must check
    // `result()` before they touch the value, because after a failed create or wait the object
    // exists without holding the lock.
    RegistryLock() {
        hr_ = CRestorePoint::createRegistryMutex();
        if (SUCCEEDED(hr_)) hr_ = hresultFromWin32(g_registryMutex.wait(hold_, NamedMutex::kInfinite));
    }
    HRESULT result() const { return hr_; }

private:
    NamedMutex::Hold hold_;
    HRESULT hr_ = S_OK;
};

} // namespace

HRESULT CRestorePoint::createRegistryMutex() {
    // Without this guard two threads could both find the mutex closed and create it into the same
    // object.
    std::lock_guard<std::mutex> guard(g_createGuard);
    if (g_registryMutex.isOpen()) return S_OK;
    bool existed = false;
    // `existed` is ignored: a mutex that another process has already made serves just as well.
    return LOG_IF_FAILED(u" (CRestorePoint::createRegistryMutex)",
                         hresultFromWin32(NamedMutex::create(kMutexName, false, g_registryMutex, existed)));
}

std::uint64_t CRestorePoint::getLimitSize() {
    reg::RegistryKey key;
    std::uint64_t megabytes = 0;
    std::uint32_t err = reg::RegistryKey::open(reg::Root::CurrentUser, kKeyPath, key);
    // Only a failed read gives the default; a stored 0 is returned as 0. No registry lock is
    // taken, since it protects "CURRENT SIZE" only.
    if (err == 0) err = key.queryQword(kMaxSize, megabytes);
    if (err != 0) {
        LOG_FAILED(u" (CRestorePoint::getLimitSize)", hresultFromWin32(err));
        return kDefaultLimitMegabytes;
    }
    return megabytes;
}

HRESULT CRestorePoint::setLimitSize(std::uint64_t megabytes) {
    reg::RegistryKey key;
    // `create` rather than `open`, so the first write works before the key exists.
    std::uint32_t err = reg::RegistryKey::create(reg::Root::CurrentUser, kKeyPath, key);
    if (err == 0) err = key.setQword(kMaxSize, megabytes);
    return LOG_IF_FAILED(u" (CRestorePoint::setLimitSize)", hresultFromWin32(err));
}

namespace {

// "CURRENT SIZE" under a key, read or written in one hold of the registry lock.
HRESULT readSize(const std::u16string& keyPath, std::uint64_t& bytes) {
    // Cleared before the lock is tried, so every failure path leaves the caller with 0.
    bytes = 0;
    RegistryLock lock;
    HRESULT hr = lock.result();
    if (FAILED(hr)) return hr;
    reg::RegistryKey key;
    std::uint64_t value = 0;
    std::uint32_t err = reg::RegistryKey::open(reg::Root::CurrentUser, keyPath, key);
    if (err == 0) err = key.queryQword(kCurrentSize, value);
    if (err == 0) bytes = value;
    return hresultFromWin32(err);
}

HRESULT writeSize(const std::u16string& keyPath, std::uint64_t bytes) {
    // The write replaces the total whatever it was. The lock keeps it from landing in the middle
    // of an `adjustCurrentSize`.
    RegistryLock lock;
    HRESULT hr = lock.result();
    if (FAILED(hr)) return hr;
    reg::RegistryKey key;
    std::uint32_t err = reg::RegistryKey::create(reg::Root::CurrentUser, keyPath, key);
    if (err == 0) err = key.setQword(kCurrentSize, bytes);
    return hresultFromWin32(err);
}

// The server's key of one client computer and user; both must be plain key names.
HRESULT serverKeyPath(std::u16string_view computer, std::u16string_view user, std::u16string& path) {
    auto plain = [](std::u16string_view name) { return !name.empty() && name.find(u'\\') == std::u16string_view::npos; };
    if (!plain(computer) || !plain(user)) return E_INVALIDARG;
    path = std::u16string(product::kServerRegKey) + u"\\" + std::u16string(computer) + u"\\" + std::u16string(user) +
           u"\\RestorePoint";
    return S_OK;
}

} // namespace

HRESULT CRestorePoint::getCurrentSize(std::uint64_t& bytes) {
    return LOG_IF_FAILED(u" (CRestorePoint::getCurrentSize)", readSize(kKeyPath, bytes));
}

HRESULT CRestorePoint::setCurrentSize(std::uint64_t bytes) {
    return LOG_IF_FAILED(u" (CRestorePoint::setCurrentSize)", writeSize(kKeyPath, bytes));
}

HRESULT CRestorePoint::getCurrentSize(std::u16string_view computer, std::u16string_view user, std::uint64_t& bytes) {
    // Needed here as well, because a rejected name returns before `readSize` could clear it.
    bytes = 0;
    std::u16string path;
    HRESULT hr = serverKeyPath(computer, user, path);
    if (SUCCEEDED(hr)) hr = readSize(path, bytes);
    return LOG_IF_FAILED(u" (CRestorePoint::getCurrentSize)", hr);
}

HRESULT CRestorePoint::setCurrentSize(std::u16string_view computer, std::u16string_view user, std::uint64_t bytes) {
    std::u16string path;
    HRESULT hr = serverKeyPath(computer, user, path);
    if (SUCCEEDED(hr)) hr = writeSize(path, bytes);
    return LOG_IF_FAILED(u" (CRestorePoint::setCurrentSize)", hr);
}

// Not built from `getCurrentSize` and `setCurrentSize`, which each take the lock separately. With
// a total of 100, two runs adding 50 could then both read 100 and both write 150 instead of
// reaching 200.
HRESULT CRestorePoint::adjustCurrentSize(std::int64_t delta, std::uint64_t* result) {
    RegistryLock lock;
    HRESULT hr = lock.result();
    if (SUCCEEDED(hr)) {
        reg::RegistryKey key;
        std::uint64_t value = 0;
        std::uint32_t err = reg::RegistryKey::create(reg::Root::CurrentUser, kKeyPath, key);
        if (err == 0) err = key.adjustQword(kCurrentSize, delta, true, &value);
        // Only these two errors start the count afresh, still within the same hold: a delta of 500
        // stores 500, a delta of -500 stores 0. Any other error goes back to the caller without
        // this rewrite.
        if (err == reg::ERROR_UNSUPPORTED_TYPE || err == reg::ERROR_DATATYPE_MISMATCH) {
            // An unreadable value counts as 0, as a missing one does.
            value = delta > 0 ? static_cast<std::uint64_t>(delta) : 0;
            err = key.setQword(kCurrentSize, value);
        }
        hr = hresultFromWin32(err);
        // On failure the caller's variable keeps its old value.
        if (SUCCEEDED(hr) && result) *result = value;
    }
    return LOG_IF_FAILED(u" (CRestorePoint::adjustCurrentSize)", hr);
}
