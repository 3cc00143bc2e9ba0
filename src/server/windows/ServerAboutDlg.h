#pragma once
// The sharing server's about box (template 100): its picture, the version label with the
// installed version, the notice and OK.
#include <string>

#include "ui/qt/KavoBaseDlg.h"

class CServerAboutDlg : public CKavoBaseDlg {
    Q_OBJECT
public:
    explicit CServerAboutDlg(QWidget* parent = nullptr);

    static const DialogDef& definition();

    // DLG_ABOUT_VER_KREL followed by the machine's "CurrentVersion" of the server's key: only a
    // string value of at most 64 characters counts; otherwise the label alone (logged).
    static std::u16string versionText(const std::u16string& label);

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void paintEvent(QPaintEvent* event) override;
};
