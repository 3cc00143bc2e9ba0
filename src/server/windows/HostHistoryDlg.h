#pragma once
// The server's Options dialog (template 140): trusted hosts, port and start at logon. Its logic
// is HostHistoryModel.
#include "server/windows/HostHistoryModel.h"
#include "ui/qt/KavoBaseDlg.h"

class CKavoListCtrl;

class CHostHistoryDlg : public CKavoBaseDlg {
    Q_OBJECT
public:
    CHostHistoryDlg(QWidget* parent, CConfigMgr& config);

    static const DialogDef& definition();

    HostHistoryModel& model() { return model_; }
    CKavoListCtrl* hostList() const;
    // The rows again from a saved record (an accepted request while the dialog is open).
    void fillHostList(const _DUVA_SERVER_CONFIG& config);

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refillList();

    HostHistoryModel model_;
};
