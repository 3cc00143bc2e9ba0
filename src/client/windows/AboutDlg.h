#pragma once
// The about box (template 139, section DLG_ABOUT) in the product's look, as the server's: the
// header band, the logo, the product name with the installed version and a notice on the dark
// face, OK in the footer. Its logic is AboutModel; the main window calls initialize() first and
// shows the box only when that succeeded.
#include "client/core/AboutModel.h"
#include "ui/qt/KavoBaseDlg.h"

class CAboutDlg : public CKavoBaseDlg {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr, AboutModel::VersionReader readVersion = {});
    static const DialogDef& definition();

    HRESULT initialize() { return model_.initialize(); }
    const AboutModel& model() const { return model_; }

protected:
    HRESULT loadUIStrings() override { return S_OK; }
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AboutModel model_;
};
