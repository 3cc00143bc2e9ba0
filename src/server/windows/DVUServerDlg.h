#pragma once
// The sharing server's main window (template 102): the shared folders, mail sharing, Option,
// Help, OK, Cancel and Apply, over the server's network start and stop. It lives in the
// notification area: "/a" starts it hidden, minimising, the close box and Cancel hide it, a
// double click on the icon shows it, and the icon's menu has Settings, About and Exit. Without
// a notification area it is never hidden, only minimised. Connection requests are asked with
// the connection request dialog; a connected client is announced by the icon's balloon.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/core/BalloonNotifier.h"
#include "server/core/NetworkHandler.h"
#include "server/core/ServerSeams.h"
#include "server/core/ServerUIManager.h"
#include "server/windows/DialogConnectPrompt.h"
#include "server/windows/ServerMainModel.h"
#include "server/windows/TrayIcon.h"
#include "ui/qt/KavoBaseDlg.h"

class CHostHistoryDlg;
class CKavoMenu;
class CKavoListCtrl;

struct ServerWindowSeams {
    ServerSeams network;
    // The desktop's notification icon when null.
    std::unique_ptr<ITrayIcon> tray;
    // CMevro::beOutlookInstalled when empty.
    std::function<bool()> mailInstalled;
    // Asks for a folder to share (empty: none chosen); the product's folder chooser when empty.
    std::function<std::u16string(QWidget* parent, const QString& title)> chooseFolder;
    // Runs a modal dialog of the window (Options, About); exec() when empty.
    std::function<int(CKavoBaseDlg& dialog)> runModal;
};

class CDVUServerDlg : public CKavoBaseDlg, private IBalloonNotifier {
    Q_OBJECT
public:
    CDVUServerDlg(bool startedAtLogon, ServerWindowSeams seams = {});
    // shutdown()
    ~CDVUServerDlg() override;

    static const DialogDef& definition();

    // Shows the window as the start asks: hidden with "/a" (minimised without a notification
    // area), else shown.
    void start();
    // The network's start result (0x80072740 when the port is taken).
    HRESULT networkResult() const { return networkResult_; }

    // The menu's and the icon's commands.
    void onTrayDoubleClick();
    void onMenuCommand(std::int32_t id);
    // The end without the question (a signal, the session's end): open requests end denied,
    // discovery and the TCP front stop, the icon goes. Once.
    void shutdown();

    ServerMainModel& model() { return model_; }
    ITrayIcon& tray() { return *tray_; }
    CKavoMenu* trayMenu() const { return menu_; }
    server::CUIManager& network() { return network_; }
    CDialogConnectPrompt& prompt() { return prompt_; }
    CKavoListCtrl* folderList() const;
    CHostHistoryDlg* openOptions() const { return options_; }

signals:
    // Exit was chosen and confirmed: the program ends.
    void ended();

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void OnCancel() override;
    void OnSysCommand(int id) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showBalloon(const _DUVA_HOST_ITEM& host) override;
    void hideWindow();
    void showWindow();
    void refillList();
    void addFolder();
    void buildMenu();
    int runModal(CKavoBaseDlg& dialog);

    ServerWindowSeams seams_;
    bool startedAtLogon_;
    std::unique_ptr<ITrayIcon> tray_;
    server::CUIManager network_;
    CDialogConnectPrompt prompt_;
    CNetworkHandler handler_;
    ServerMainModel model_;
    CKavoMenu* menu_ = nullptr;
    CHostHistoryDlg* options_ = nullptr;
    HRESULT networkResult_ = S_OK;
    bool stopped_ = false;
};
