#pragma once
// The remote folder dialog (template 236): the sharing servers found on the network or a typed
// address, and Connect, which connects, makes the handshake and then opens the folder browser
// (type 1 shared folders, type 2 mail) over the connection, on the window's thread, while the
// connect thread waits for its answer. Its logic is RemoteFolderModel.
#include <cstdint>
#include <string>

#include "client/core/RemoteFolderModel.h"
#include "ui/qt/KavoBaseDlg.h"

class CKavoListCtrl;
class CIPAddressCtrl;
class CEmailDialog;

class CRemoteFolderDialog : public CKavoBaseDlg {
    Q_OBJECT
public:
    // Seams left empty take the process's own (its port, resolver, discovery and browser).
    explicit CRemoteFolderDialog(QWidget* parent = nullptr, RemoteFolderSeams seams = {});
    ~CRemoteFolderDialog() override;

    static const DialogDef& definition();

    // 1 shared folders, 2 mail; before the dialog is shown.
    void setBrowseType(std::int32_t type) { model_.setBrowseType(type); }
    // After IDOK: "\\" + host + "\" + the folder's path there, its kind and icon record.
    HRESULT getRemoteFolder(std::u16string& path, std::int32_t& kind, _FOLDER_ICON& icon) const {
        return model_.getRemoteFolder(path, kind, icon);
    }

    RemoteFolderModel& model() { return model_; }
    CKavoListCtrl* serverList() const;
    CIPAddressCtrl* addressCtrl() const;
    // The browser while it is open (null otherwise); on the window's thread.
    CEmailDialog* browser() const { return browser_; }

    // The folder browser over the request's connection, run from the connect thread (the
    // default browse seam).
    HRESULT runBrowser(const RemoteBrowseRequest& request, RemoteBrowseResult& result);
    // The task dialog's remote "..." buttons: the dialog over `parent` for files (1) or mail
    // (2), modal; true with the chosen folder.
    static bool chooseRemoteFolder(QWidget* parent, std::int32_t browseType, std::u16string& path, std::int32_t& kind,
                                   _FOLDER_ICON& icon, RemoteFolderSeams seams = {});
    // Shows the sharing server's program in the file manager.
    static void showServerProgram();

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    std::intptr_t onMessage(const platform::window::Message& msg) override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refillList();
    void updateCursor();

    RemoteFolderModel model_;
    CEmailDialog* browser_ = nullptr;
};
