#pragma once
// The connection request (template 137): which computer, address and user ask to connect, with
// Accept, Deny and "Trust this host in future". It stays on top of other windows; closing it
// counts as Deny.
#include "server/core/ServerConfig.h"
#include "ui/qt/KavoBaseDlg.h"

class CAcceptDlg : public CKavoBaseDlg {
    Q_OBJECT
public:
    explicit CAcceptDlg(QWidget* parent = nullptr);

    static const DialogDef& definition();

    // The three texts shown.
    void setRequest(const _DUVA_HOST_ITEM& host);
    // After Accept: whether the Trust box was ticked.
    bool trusted() const { return trusted_; }

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void paintEvent(QPaintEvent* event) override;

private:
    _DUVA_HOST_ITEM host_;
    bool trusted_ = false;
};
