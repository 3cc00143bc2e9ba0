// Prepares a remote benchmark: gives the client's home its identity (User.hst) and writes the
// sharing server's Config.dvu, through the configuration store, with one shared folder, that
// client trusted and the port. The server's windows do this in the product; the benchmark has
// none.
//
//   DuvaBenchServerConfig --client-home DIR --server-home DIR --share FOLDER --port N
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "common/settings/SettingsPath.h"
#include "net/ConnectionManager.h"
#include "net/LocalNames.h"
#include "platform/folders/KnownFolders.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"
#include "server/core/ConfigMgr.h"

namespace {

// This process's settings folders become those of `home`.
void becomeHome(const std::string& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
}

bool clientIdentity(const std::string& home, GUID& guid) {
    becomeHome(home);
    std::u16string settings;
    if (FAILED(getDuvaSettingsPath(settings))) return false;
    const std::u16string folder = platform::path::join(settings, u"Host");
    if (platform::createFolderTree(platform::toUtf8(folder), 0700) != 0) return false;
    CConnectionManager manager;
    return SUCCEEDED(manager.saveHostGuid(platform::path::join(folder, u"User.hst"), guid));
}

} // namespace

int main(int argc, char** argv) {
    std::string clientHome, serverHome, share;
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--client-home") clientHome = argv[i + 1];
        else if (a == "--server-home") serverHome = argv[i + 1];
        else if (a == "--share") share = argv[i + 1];
        else if (a == "--port") port = std::atoi(argv[i + 1]);
    }
    if (clientHome.empty() || serverHome.empty() || share.empty() || port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: %s --client-home DIR --server-home DIR --share FOLDER --port N\n", argv[0]);
        return 2;
    }
    GUID guid{};
    if (!clientIdentity(clientHome, guid)) {
        std::fprintf(stderr, "cannot write the client's identity in %s\n", clientHome.c_str());
        return 1;
    }
    becomeHome(serverHome);
    _DUVA_SERVER_CONFIG config;
    config.shareFolders.push_back(platform::fromUtf8(share));
    config.port = port;
    // Under the names the client gives, as the server's user trusts it: a handshake renames no
    // entry, and the restore folder is that of the entry's names.
    LocalNames names;
    if (FAILED(readLocalNames(names))) {
        std::fprintf(stderr, "cannot read this computer's and user's names\n");
        return 1;
    }
    config.trustedHosts.push_back(_DUVA_HOST_ITEM{u"127.0.0.1", names.computer, names.user, guid});
    CConfigMgr store;
    if (FAILED(store.saveConfig(config))) {
        std::fprintf(stderr, "cannot write Config.dvu in %s\n", serverHome.c_str());
        return 1;
    }
    return 0;
}
