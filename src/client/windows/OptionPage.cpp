/*
 * Gives the option pages their shared behaviour: embedding in the sheet, loading texts at start,
 * and forwarding commands to a replaceable notice.
 */
#include "client/windows/OptionPage.h"

#include <QPainter>

#include "common/log/DebugLog.h"
#include "ui/qt/Colors.h"

COptionPage::COptionPage(const DialogDef& def, QWidget* sheet) : CKavoBaseDlg(def, sheet) {
    // A page lies inside the sheet, not in a window of its own.
    setWindowFlags(Qt::Widget);
}

bool COptionPage::OnInitDialog() {
    // A failed load is logged and the page still opens.
    LOG_IF_FAILED(u" (COptionPage::OnInitDialog)", loadUIStrings());
    return true;
}

void COptionPage::onCommand(std::int32_t id, int code) {
    // Until the sheet sets a notice, commands are dropped.
    if (notice_) notice_(id, code);
}

void COptionPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
}

void COptionPage::setLightFont(std::initializer_list<std::int32_t> ids) {
    setItemsFont(ids, metrics().UI_FONT_SMALL, QFont::Light);
}
