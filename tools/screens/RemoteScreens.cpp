// The windows over the network: the remote folder dialog with two servers found, and with a
// typed address. Nothing is sent: the search has no address to send from.
#include <QCoreApplication>

#include "ScreenRegistry.h"
#include "client/core/RemoteDialogIds.h"
#include "client/windows/IPAddressCtrl.h"
#include "client/windows/RemoteFolderDialog.h"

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

} // namespace

void registerRemoteScreens(ScreenRegistry& registry) {
    registry.add({"remote-found", englishHomeFixture, remoteDialog, twoServersFound});
    registry.add({"remote-typed", englishHomeFixture, remoteDialog, typedAddress});
}

} // namespace screens
