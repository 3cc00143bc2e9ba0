/*
 * Builds the client's and the server's settings folder paths through one shared helper, which
 * takes the product name and the label for its log entries. The helper creates the folder before
 * it hands the path out, so a caller that gets S_OK can use the folder at once.
 */
#include "common/settings/SettingsPath.h"

#include "common/ProductNames.h"
#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "platform/folders/KnownFolders.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace {

HRESULT settingsPath(const char* productName, const char16_t* logName, std::u16string& path) {
    std::string appData = platform::localAppDataFolder();
    // Without this base the joined path would not lie in the user's data folder, so nothing is
    // created.
    if (appData.empty()) return LOG_FAILED(logName, E_SETTINGS_NO_APPDATA);
    namespace p = platform::path;
    std::u16string folder = p::join(p::join(p::join(platform::fromUtf8(appData), platform::ascii(product::kMaker)),
                                            platform::ascii(productName)),
                                    platform::ascii(product::kVersionFolder));
    if (platform::createFolderTree(platform::toUtf8(folder), 0700) != 0)
        return LOG_FAILED(logName, E_SETTINGS_CREATE_FOLDER);
    path = std::move(folder);
    return S_OK;
}

} // namespace

HRESULT getDuvaSettingsPath(std::u16string& path) {
    return settingsPath(product::kClientProduct, u" (getDuvaSettingsPath)", path);
}

HRESULT getKRELSettingsPath(std::u16string& path) {
    return settingsPath(product::kServerProduct, u" (getKRELSettingsPath)", path);
}
