// The windows over the network: the remote folder dialog with two servers found, and with a
// typed address (nothing is sent: the search has no address to send from); the sharing
// server's connection request and Options dialog over a configuration of the fixture's own.
#include <QCoreApplication>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "CaughtBoxes.h"
#include "ScreenRegistry.h"
#include "client/core/InstalledVersion.h"
#include "client/core/RemoteDialogIds.h"
#include "client/windows/IPAddressCtrl.h"
#include "ui/qt/KavoListCtrl.h"
#include "client/windows/RemoteFolderDialog.h"
#include "common/ProductNames.h"
#include "server/core/ConfigMgr.h"
#include "server/windows/AcceptDlg.h"
#include "server/windows/DVUServerDlg.h"
#include "server/windows/ServerAboutDlg.h"
#include "server/windows/HostHistoryDlg.h"
#include "server/windows/KavoMenu.h"
#include "server/windows/ServerDialogIds.h"
#include "support/TestEnv.h"

namespace screens {

namespace {

RemoteFolderSeams quietSeams() {
    RemoteFolderSeams seams;
    seams.finder.addresses = [](std::vector<platform::net::LocalAddress>& out) {
        out.clear();
        return 0;
    };
    seams.port = [] { return std::uint16_t(6796); };
    seams.showSetup = [] {};
    return seams;
}

std::unique_ptr<CKavoBaseDlg> remoteDialog() { return std::make_unique<CRemoteFolderDialog>(nullptr, quietSeams()); }

void twoServersFound(CKavoBaseDlg& dlg) {
    auto& remote = static_cast<CRemoteFolderDialog&>(dlg);
    remote.model().addFoundHost(u"192.168.1.20", u"OFFICE-PC");
    remote.model().addFoundHost(u"192.168.1.34", u"LAPTOP-ANN");
    QCoreApplication::processEvents();
    remote.selectIndex(remote_dialog::IDC_SERVER_LIST, 1);
}

void typedAddress(CKavoBaseDlg& dlg) {
    auto& remote = static_cast<CRemoteFolderDialog&>(dlg);
    remote.model().onMode(1);
    remote.addressCtrl()->setControlText(QStringLiteral("192.168.0.5"));
}

_DUVA_HOST_ITEM hostItem(const char16_t* ip, const char16_t* name, const char16_t* user, std::uint8_t seed) {
    _DUVA_HOST_ITEM h;
    h.ip = ip;
    h.hostName = name;
    h.userName = user;
    h.guid.Data1 = seed;
    return h;
}

// A loopback port nobody listens on now, for the server the main window starts.
std::int32_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    std::int32_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// The English home with a server configuration: two shared folders, three trusted hosts.
struct ServerFixture {
    std::shared_ptr<void> home = englishHomeFixture();
    CConfigMgr config;
    ServerFixture() {
        _DUVA_SERVER_CONFIG c;
        c.shareFolders = {u"/home/ann/Projects", u"/home/ann/Pictures/Holidays 2024"};
        c.trustedHosts = {hostItem(u"192.168.1.20", u"OFFICE-PC", u"ann", 1),
                          hostItem(u"192.168.1.34", u"LAPTOP-ANN", u"ann", 2),
                          hostItem(u"192.168.1.51", u"STUDIO", u"max", 3)};
        c.startAtLogon = 1;
        c.shareMail = 1;
        c.port = freePort();
        config.saveConfig(c);
    }
};
ServerFixture* currentServer = nullptr;

std::shared_ptr<void> serverFixture() {
    auto fixture = std::make_shared<ServerFixture>();
    currentServer = fixture.get();
    return fixture;
}

std::unique_ptr<CKavoBaseDlg> connectionRequest() {
    auto dlg = std::make_unique<CAcceptDlg>();
    dlg->setRequest(hostItem(u"192.168.1.34", u"LAPTOP-ANN", u"ann", 2));
    return dlg;
}

std::unique_ptr<CKavoBaseDlg> serverOptions() { return std::make_unique<CHostHistoryDlg>(nullptr, currentServer->config); }

// The main window serving on loopback only, with or without the mail service.
std::function<std::unique_ptr<CKavoBaseDlg>()> serverWindow(bool mail) {
    return [mail] {
        ServerWindowSeams seams;
        seams.network.bindAddress = INADDR_LOOPBACK;
        seams.mailInstalled = [mail] { return mail; };
        return std::make_unique<CDVUServerDlg>(false, std::move(seams));
    };
}

// The notification menu as a right click on the icon opens it, About under the mouse.
QWidget* trayMenu(CKavoBaseDlg& dlg) {
    CKavoMenu* menu = static_cast<CDVUServerDlg&>(dlg).trayMenu();
    if (!menu) return nullptr;
    menu->popup(dlg.mapToGlobal(QPoint(40, 40)));
    menu->setActiveAction(menu->actions().value(1));
    return menu;
}

// The server's about box with its version installed, in a machine-wide registry of its own.
struct ServerAboutFixture {
    std::shared_ptr<void> home = englishHomeFixture();
    testenv::TempDir machine;
    testenv::ScopedEnv hklm{std::map<std::string, std::optional<std::string>>{{"DUVA_HKLM_DB", machine / "registry.db"}}};
    ServerAboutFixture() { writeInstalledVersion(product::kServerRegKey, u"2.0.1.5"); }
};

std::unique_ptr<CKavoBaseDlg> serverAbout() { return std::make_unique<CServerAboutDlg>(); }

} // namespace

void registerRemoteScreens(ScreenRegistry& registry) {
    registry.add({"remote-found", englishHomeFixture, remoteDialog, twoServersFound});
    registry.add({"remote-typed", englishHomeFixture, remoteDialog, typedAddress});
    registry.add({"server-request", englishHomeFixture, connectionRequest, [](CKavoBaseDlg& dlg) {
                      dlg.setCheck(server_dialog::request::IDC_TRUST, 1);
                  }});
    registry.add({"server-main", serverFixture, serverWindow(true), nullptr});
    registry.add({"server-main-nomail", serverFixture, serverWindow(false), nullptr});
    registry.add({"server-menu", serverFixture, serverWindow(true), nullptr, trayMenu});
    registry.add({"server-about", [] { return std::make_shared<ServerAboutFixture>(); }, serverAbout, nullptr});
    // Exit from the notification menu while a client is connected: the server's question.
    registry.add({"server-box-exit", serverFixture,
                  [] {
                      CaughtBoxes caught;
                      std::unique_ptr<CKavoBaseDlg> window = serverWindow(true)();
                      static_cast<CDVUServerDlg&>(*window).model().confirmExit(1);
                      window.reset();
                      return caught.firstBox();
                  },
                  nullptr});
    registry.add({"server-options", serverFixture, serverOptions, [](CKavoBaseDlg& dlg) {
                      static_cast<CHostHistoryDlg&>(dlg).hostList()->setCurrentItem(
                          static_cast<CHostHistoryDlg&>(dlg).hostList()->topLevelItem(1));
                  }});
}

} // namespace screens
