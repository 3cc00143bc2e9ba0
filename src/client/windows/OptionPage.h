#pragma once
// What the four pages of the options sheet share: each is a dialog of its own template drawn
// as a child of the sheet, with the sheet's texts section, a dark background, and its controls'
// notices passed to the sheet, which hands them to the page's logic.
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "ui/qt/KavoBaseDlg.h"

class COptionPage : public CKavoBaseDlg {
    Q_OBJECT
public:
    using Notice = std::function<void(std::int32_t id, int code)>;

    COptionPage(const DialogDef& def, QWidget* sheet);

    void setNotice(Notice notice) { notice_ = std::move(notice); }

protected:
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void paintEvent(QPaintEvent* event) override;
    // The pages' light font (weight 300, UI_FONT_SMALL) on these controls.
    void setLightFont(std::initializer_list<std::int32_t> ids);

private:
    Notice notice_;
};
