/*
 * Shows an IPv4 address in four single-byte line edits and paints the dots between them. Typing
 * passes through eventFilter and each field's validator, then through the textEdited handler,
 * which reports the change and moves the focus on. Text set from code takes its own path in
 * setControlText, which checks the parts and sends fieldChanged itself. An empty field stands for
 * "no value" throughout, so a half-filled address is a normal state.
 */
#include "client/windows/IPAddressCtrl.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

#include "ui/qt/BrvEdit.h"
#include "ui/qt/Colors.h"

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QWidget(parent) {
    // The empty match keeps a cleared field valid. Leading zeros do not match: after "0" a further
    // digit is refused, so "01" cannot be typed.
    static const QRegularExpression kByte(QStringLiteral("^(25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])?$"));
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < 4; ++i) {
        auto* edit = new CBrvEdit(this);
        edit->setValidator(new QRegularExpressionValidator(kByte, edit));
        edit->setMaxLength(3);
        edit->setAlignment(Qt::AlignCenter);
        edit->installEventFilter(this);
        fields_[i] = edit;
        // The change is reported before the focus moves. Just a third digit moves it: "99" stays
        // put, though no further digit would fit.
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            emit fieldChanged(i, fieldValue(i));
            if (text.size() == 3 && i < 3) {
                fields_[i + 1]->setFocus(Qt::TabFocusReason);
                fields_[i + 1]->selectAll();
            }
        });
    }
    for (int i = 0; i < 3; ++i) setTabOrder(fields_[i], fields_[i + 1]);
}

int CIPAddressCtrl::fieldValue(int index) const {
    bool ok = false;
    const int value = fields_[index]->text().toInt(&ok);
    return ok ? value : -1;
}

QString CIPAddressCtrl::controlText() const {
    QStringList parts;
    for (CBrvEdit* f : fields_) parts << f->text();
    return parts.join(QLatin1Char('.'));
}

void CIPAddressCtrl::setControlText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        QString part = parts.size() == 4 ? parts[i] : QString();
        int pos = 0;
        if (fields_[i]->validator()->validate(part, pos) != QValidator::Acceptable) part.clear();
        fields_[i]->setControlText(part);
        emit fieldChanged(i, fieldValue(i));
    }
}

int CIPAddressCtrl::dotWidth() const { return std::max(6, fontMetrics().horizontalAdvance(QLatin1Char('.')) * 2); }

void CIPAddressCtrl::resizeEvent(QResizeEvent*) {
    const int dot = dotWidth();
    // The division drops up to three pixels at the right: at width 160 with 6-pixel dots, fields
    // are 35 wide and end at 158.
    const int fieldWidth = (width() - 3 * dot) / 4;
    for (int i = 0; i < 4; ++i) fields_[i]->setGeometry(i * (fieldWidth + dot), 0, fieldWidth, height());
}

void CIPAddressCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(isEnabled() ? ui::qt::kDarkText : ui::qt::kDarkDisabledText);
    for (int i = 0; i < 3; ++i) {
        const QRect gap(fields_[i]->geometry().right() + 1, 0, dotWidth(), height());
        p.drawText(gap, Qt::AlignCenter, QStringLiteral("."));
    }
}

bool CIPAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    for (int i = 0; i < 4; ++i) {
        if (watched != fields_[i]) continue;
        if ((key->key() == Qt::Key_Period || key->text() == QStringLiteral(".")) ) {
            // A '.' in an empty field or in the last one is swallowed without moving.
            if (i < 3 && !fields_[i]->text().isEmpty()) {
                fields_[i + 1]->setFocus(Qt::TabFocusReason);
                fields_[i + 1]->selectAll();
            }
            return true;
        }
        // The focus goes back with the cursor at the end, and nothing is deleted until the next
        // Backspace.
        if (key->key() == Qt::Key_Backspace && fields_[i]->text().isEmpty() && i > 0) {
            fields_[i - 1]->setFocus(Qt::BacktabFocusReason);
            fields_[i - 1]->setCursorPosition(fields_[i - 1]->text().size());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
