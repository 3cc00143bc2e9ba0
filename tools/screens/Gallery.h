#pragma once
// The control gallery: every control of the library in each of its states on one dialog, with
// every image of the skin table and every built-in icon, for the screenshots and for the layout
// and key checks.
#include <memory>

#include "ui/qt/KavoBaseDlg.h"

class CGalleryDlg : public CKavoBaseDlg {
    Q_OBJECT
public:
    // The controls that show a state by themselves need the window up: see prepare().
    explicit CGalleryDlg(QWidget* parent = nullptr);

    static const DialogDef& definition();

    // Which control takes the focus when the window is up.
    enum class Focus { Button, CheckBox, Edit };
    // After the window is shown: focus, the pressed faces, and the pointer over `hoverId`.
    void prepare(Focus focus, std::int32_t hoverId);

    // Control ids the tests name.
    enum : std::int32_t {
        ID_BTN_NORMAL = 1001, ID_BTN_DISABLED, ID_BTN_PRESSED, ID_BTN_FOCUSED,
        ID_CHK_OFF = 1011, ID_CHK_ON, ID_CHK_DIS_OFF, ID_CHK_DIS_ON, ID_CHK_WRAP,
        ID_COMBO = 1021, ID_COMBO_DISABLED, ID_DATE, ID_DATE_DISABLED,
        ID_EDIT = 1031, ID_EDIT_SELECTED, ID_EDIT_DISABLED, ID_EDIT_READONLY,
        ID_HEAD_BUTTONS = 1040,
        ID_ST_PLAIN = 1041, ID_ST_PATH, ID_ST_WORD, ID_ST_WRAP, ID_ST_MARKUP, ID_ST_DISABLED,
        ID_PROGRESS_0 = 1051, ID_PROGRESS_HALF, ID_PROGRESS_FULL, ID_PROGRESS_OVER,
        ID_IMG_NORMAL = 1061, ID_IMG_DISABLED, ID_IMG_PRESSED, ID_IMG_GROWN,
        ID_PIC_LOGO = 1071, ID_PIC_MAIL, ID_PIC_SERVER_ABOUT, ID_PIC_SERVER_MAIN,
        ID_ARROW_FIRST = 1081,      // four arrows
        ID_MARK_FIRST = 1091,       // twelve list marks
        ID_BAND_FIRST = 1111,       // six band bitmaps
        ID_ICON_FIRST = 1121,       // sixteen icons
        ID_LIST = 1141, ID_ROWS,
        ID_FOOTER_ADD = 1151, ID_FOOTER_HELP, ID_FOOTER_MIDDLE, ID_FOOTER_PREVIEW, ID_FOOTER_START,
    };

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
};

// Makes the gallery's texts the process's UI-string file for its lifetime.
class GalleryTexts {
public:
    GalleryTexts();
    ~GalleryTexts();

private:
    std::u16string saved_;
};
