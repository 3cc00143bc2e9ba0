#pragma once
// The about box (template 139, section DLG_ABOUT): the logo, the product name with the installed
// version, a notice and OK, over three dark bands. Its logic is AboutModel; the main window
// calls initialize() first and shows the box only when that succeeded.
#include "client/core/AboutModel.h"
#include "ui/qt/KavoBaseDlg.h"

class CAboutDlg : public CKavoBaseDlg {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr, AboutModel::VersionReader readVersion = {});
    static const DialogDef& definition();

    HRESULT initialize() { return model_.initialize(); }
    const AboutModel& model() const { return model_; }
    // Where the bands change on the client area as it is now.
    AboutBands bands() const;

protected:
    HRESULT loadUIStrings() override { return S_OK; }
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AboutModel model_;
};
