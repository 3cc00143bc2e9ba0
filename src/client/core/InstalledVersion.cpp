/*
 * Reads and writes the version as a text value in the machine-wide registry. Reading checks the
 * value's type and size before it fetches the text, and reports each failure as E_FAIL. Writing
 * creates the key and passes the error code through.
 */
#include "client/core/InstalledVersion.h"

#include "common/ProductNames.h"
#include "common/log/DebugLog.h"
#include "platform/registry/RegistryKey.h"

namespace reg = platform::registry;

HRESULT readInstalledVersion(std::u16string& version) {
    constexpr const char16_t* kMethod = u" (CAboutDlg::initialize)";
    reg::RegistryKey key;
    if (reg::RegistryKey::open(reg::Root::LocalMachine, product::kClientRegKey, key) != 0)
        return LOG_FAILED(kMethod, E_FAIL);
    std::uint32_t type = reg::REG_NONE;
    std::uint32_t size = 0;
    // The null data pointer asks for type and size alone, so an unsuitable value is refused before
    // its text is fetched.
    if (key.queryValue(product::kCurrentVersionValue, &type, nullptr, &size) != 0 || type != reg::REG_SZ ||
        size > kMaxVersionBytes)
        return LOG_FAILED(kMethod, E_FAIL);
    std::u16string text;
    if (key.queryString(product::kCurrentVersionValue, text) != 0) return LOG_FAILED(kMethod, E_FAIL);
    version = std::move(text);
    return S_OK;
}

std::uint32_t writeInstalledVersion(std::u16string_view productKey, std::u16string_view version) {
    reg::RegistryKey key;
    if (std::uint32_t err = reg::RegistryKey::create(reg::Root::LocalMachine, productKey, key)) return err;
    return key.setString(product::kCurrentVersionValue, version);
}
