#include "client/windows/OptionPage.h"

#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>

#include "common/log/DebugLog.h"
#include "ui/qt/Colors.h"
#include "ui/qt/Fonts.h"

COptionPage::COptionPage(const DialogDef& def, QWidget* sheet) : CKavoBaseDlg(def, sheet) {
    // A page lies inside the sheet, not in a window of its own.
    setWindowFlags(Qt::Widget);
}

bool COptionPage::OnInitDialog() {
    LOG_IF_FAILED(u" (COptionPage::OnInitDialog)", loadUIStrings());
    return true;
}

void COptionPage::onCommand(std::int32_t id, int code) {
    if (notice_) notice_(id, code);
}

void COptionPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
}

void COptionPage::setLightFont(std::initializer_list<std::int32_t> ids) {
    QFont light = ui::qt::fontOfCellHeight(font(), metrics().UI_FONT_SMALL);
    light.setWeight(QFont::Light);
    for (std::int32_t id : ids)
        if (QWidget* w = item(id)) w->setFont(light);
}

void COptionPage::limitDigits(std::int32_t id, int digits) {
    // A validator, not a length limit: a longer value set by the program is shown whole.
    if (auto* edit = itemAs<QLineEdit>(id))
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), edit));
}
