/*
 * Keeps the client's port in the current user's registry. Reading hides failures behind the
 * default port, while writing reports them to the caller.
 */
#include "net/ClientPort.h"

#include "common/ProductNames.h"
#include "common/log/DebugLog.h"
#include "platform/registry/RegistryKey.h"
#include "wire/PackageTypes.h"

namespace reg = platform::registry;

namespace {

constexpr std::u16string_view kPortValue = u"Port";

} // namespace

std::uint16_t getClientPort() {
    reg::RegistryKey key;
    std::uint32_t value = 0;
    std::uint32_t err = reg::RegistryKey::open(reg::Root::CurrentUser, product::kClientRegKey, key);
    if (err == 0) err = key.queryDword(kPortValue, value);
    if (err != 0) {
        LOG_FAILED(u" (getClientPort)", hresultFromWin32(err));
        return DEFAULT_SERVER_PORT;
    }
    // Only the low 16 bits count: 65616 reads as 80, and 65536 reads as 0 and so gives the
    // default.
    const auto port = static_cast<std::uint16_t>(value & 0xFFFFu);
    return port == 0 ? DEFAULT_SERVER_PORT : port;
}

HRESULT setClientPort(std::int64_t port) {
    // The wide parameter lets 65537 be refused here instead of wrapping to 1.
    if (port < 1 || port > 65535) return LOG_FAILED(u" (setClientPort)", E_INVALIDARG);
    reg::RegistryKey key;
    std::uint32_t err = reg::RegistryKey::create(reg::Root::CurrentUser, product::kClientRegKey, key);
    if (err == 0) err = key.setDword(kPortValue, static_cast<std::uint32_t>(port));
    if (err != 0) return LOG_FAILED(u" (setClientPort)", hresultFromWin32(err));
    return S_OK;
}
