/*
 * Finds the hive file that belongs to a registry root and breaks backslash-separated key paths
 * into names. An empty hive path means that no location could be determined.
 */
#include "platform/registry/RegistryPath.h"

#include <cstdlib>

#include "platform/error/HResult.h"
#include "platform/folders/InstallLayout.h"
#include "platform/folders/KnownFolders.h"

namespace platform::registry {

std::string currentUserHivePath() {
    std::string cfg = platform::configFolder();
    if (cfg.empty()) return {};
    // A config folder of "/" adds nothing, which keeps a doubled slash out of the result.
    return (cfg == "/" ? "" : cfg) + "/BRIMVALE/registry.db";
}

std::string localMachineHivePath() {
    const char* env = std::getenv("DUVA_HKLM_DB");
    if (env && env[0] == '/') return env;
    const std::string& machine = platform::installLayout().machine;
    return machine.empty() ? std::string() : machine + "/registry.db";
}

std::string hivePath(Root root) {
    return root == Root::CurrentUser ? currentUserHivePath() : localMachineHivePath();
}

std::uint32_t splitKeyPath(std::u16string_view path, std::vector<std::u16string>& names) {
    names.clear();
    if (path.empty()) return 0;
    std::size_t start = 0;
    while (true) {
        // For "a\b" the first part ends at 1 and the next starts at 2. After a trailing backslash
        // `start` equals the path's length, where substr still yields an empty part instead of
        // throwing.
        std::size_t end = path.find(u'\\', start);
        std::u16string_view part = path.substr(start, end == std::u16string_view::npos ? path.npos : end - start);
        if (part.empty()) {
            names.clear();
            return win32::ERROR_INVALID_PARAMETER;
        }
        names.emplace_back(part);
        if (end == std::u16string_view::npos) return 0;
        start = end + 1;
    }
}

} // namespace platform::registry
