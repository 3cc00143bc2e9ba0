#include "platform/folders/InstallLayout.h"

#include <sys/stat.h>

#include "platform/folders/KnownFolders.h"

namespace platform {

namespace {

bool isFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder above `path`, "" for a folder right below the root.
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The prefix an installed program lies in ("" is the root itself), or false for a build tree.
bool installPrefix(const std::string& programFolder, std::string& prefix) {
    const std::string helpers = std::string("/lib/") + kInstallFolderName;
    if (endsWith(programFolder, "/bin")) prefix = parentOf(programFolder);
    else if (endsWith(programFolder, helpers)) prefix = programFolder.substr(0, programFolder.size() - helpers.size());
    else return false;
    return isFolder(prefix + "/share/" + kInstallFolderName);
}

} // namespace

InstallLayout installedLayout(const std::string& prefix) {
    InstallLayout layout;
    layout.installed = true;
    layout.data = prefix + "/share/" + kInstallFolderName;
    layout.libraries = prefix + "/lib/" + kInstallFolderName;
    // /usr keeps its configuration in /etc, as the file-system hierarchy wants.
    layout.machine = (prefix == "/usr" ? std::string() : prefix) + "/etc/BRIMVALE";
    layout.logSettings = layout.machine;
    return layout;
}

InstallLayout installLayoutOf(const std::string& programFolder) {
    InstallLayout layout;
    if (programFolder.empty()) return layout;
    std::string prefix;
    if (installPrefix(programFolder, prefix)) return installedLayout(prefix);
    layout.data = programFolder;
    layout.libraries = programFolder;
    layout.machine = parentOf(programFolder) + "/etc/BRIMVALE";
    layout.logSettings = programFolder;
    return layout;
}

const InstallLayout& installLayout() {
    static const InstallLayout layout = installLayoutOf(programFolder());
    return layout;
}

} // namespace platform
