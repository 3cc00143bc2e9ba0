/*
 * Paints a date field by hand while the line edit inside QDateTimeEdit, made transparent, still
 * shows and edits the text on top. pickerButton supplies the button geometry for painting, mouse
 * hits and the editor's width, so the three agree when the scale changes. dropDownOpen_ tells the
 * painting which way to draw the button's edges: openDropDown sets it, and closeDropDown or the
 * event filter on the popup clears it. The popup is built at the first opening and reused
 * afterwards.
 */
#include "ui/qt/BrvDateTimePicker.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/core/ControlGeometry.h"
#include "ui/qt/DateFormat.h"
#include "ui/qt/Paint.h"

using namespace ui::qt;

CBrvDateTimePicker::CBrvDateTimePicker(QWidget* parent) : QDateTimeEdit(parent), CBrvControlBase(this, 1) {
    swapEdges();
    setFrame(false);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setCalendarPopup(false);  // the drop-down is ours
    // The locale's short date, as every window of the product writes a date.
    setDisplayFormat(ui::qt::pickerDateFormat());
    lineEdit()->setAutoFillBackground(false);
    lineEdit()->setFrame(false);
    applyColors();
}

// The transparent Base lets the background filled in paintEvent show through the line edit. Active
// and Inactive get the same text colour, so the date does not change when the window loses
// activation. The colours are public fields with no notification, which is why showEvent runs this
// again after the constructor.
void CBrvDateTimePicker::applyColors() {
    QPalette pal = lineEdit()->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Active, QPalette::Text, textColor);
    pal.setColor(QPalette::Inactive, QPalette::Text, textColor);
    pal.setColor(QPalette::Disabled, QPalette::Text, disabledTextColor);
    lineEdit()->setPalette(pal);
}

QRect CBrvDateTimePicker::buttonRect() const { return toQRect(pickerButton(width(), height(), controlMetrics()).button); }

void CBrvDateTimePicker::placeEditor() {
    // The text starts two pixels in and ends where the button begins.
    const QRect button = buttonRect();
    // With the button's left edge at 80 and a height of 22, the editor covers x 2 to 78 and y 1 to
    // 20, leaving one free pixel before the button. The two maxima stop a very small field from
    // giving a negative size.
    lineEdit()->setGeometry(QRect(2, 1, std::max(0, button.left() - 2 - 1), std::max(0, height() - 2)));
}

void CBrvDateTimePicker::resizeEvent(QResizeEvent* e) {
    // The base class places its line edit by the style here, so placeEditor has to come after it
    // or its rectangle would be overwritten.
    QDateTimeEdit::resizeEvent(e);
    placeEditor();
}

void CBrvDateTimePicker::showEvent(QShowEvent* e) {
    QDateTimeEdit::showEvent(e);
    applyColors();
    placeEditor();
}

void CBrvDateTimePicker::changeEvent(QEvent* e) {
    QDateTimeEdit::changeEvent(e);
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange) placeEditor();
}

void CBrvDateTimePicker::describeLayout(LayoutItem& item) const {
    item.kind = "date picker";
    const QFontMetrics fm(font());
    // Two pixels are kept on both sides of the text: a date 70 wide needs 74, which fits a button
    // starting at 80, while 77 needs 81 and does not.
    item.textFits = 2 + fm.horizontalAdvance(text()) + 2 <= buttonRect().left() && fm.height() <= height();
}

void CBrvDateTimePicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const bool disabled = !isEnabled();
    p.fillRect(r, backgroundColor);
    const PickerButton b = pickerButton(width(), height(), controlMetrics());
    const QRect button = toQRect(b.button);
    p.fillRect(button, backgroundColor);
    draw3dFrame(p, button, dropDownOpen_ ? darkEdge : lightEdge, dropDownOpen_ ? lightEdge : darkEdge);
    const QColor arrow = disabled ? disabledTextColor : textColor;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(arrow);
    p.setBrush(arrow);
    const QPoint pts[] = {{b.arrow[0].x, b.arrow[0].y}, {b.arrow[1].x, b.arrow[1].y}, {b.arrow[2].x, b.arrow[2].y}};
    p.drawPolygon(pts, 3);
    // Ends antialiasing, which the slanted arrow needs, before the straight outer frame is drawn
    // over the rest.
    p.restore();
    draw3dFrame(p, r, lightEdge, darkEdge);
}

void CBrvDateTimePicker::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && buttonRect().contains(e->position().toPoint())) {
        dropDownOpen_ ? closeDropDown() : openDropDown();
        return e->accept();
    }
    QDateTimeEdit::mousePressEvent(e);
}

void CBrvDateTimePicker::keyPressEvent(QKeyEvent* e) {
    // Caught before the base class, where a Down key would step the current section of the date.
    if (e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        openDropDown();
        return e->accept();
    }
    QDateTimeEdit::keyPressEvent(e);
}

void CBrvDateTimePicker::openDropDown() {
    // A format without a date section leaves the calendar nothing to set, and a second call while
    // open changes nothing.
    if (dropDownOpen_ || !(displayedSections() & QDateTimeEdit::DateSections_Mask)) return;
    if (!popup_) {
        popup_ = new QFrame(this, Qt::Popup);
        popup_->setFrameShape(QFrame::Box);
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(1, 1, 1, 1);
        calendar_ = new QCalendarWidget(popup_);
        calendar_->setGridVisible(false);
        layout->addWidget(calendar_);
        connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate d) {
            setDate(d);
            closeDropDown();
        });
        // Enter arrives here and not through clicked. Should both signals come for one day, the
        // second sets the same date and finds the drop-down closed.
        connect(calendar_, &QCalendarWidget::activated, this, [this](QDate d) {
            setDate(d);
            closeDropDown();
        });
        popup_->installEventFilter(this);
    }
    // The limits go in before the date, because the calendar forces a selection into its current
    // range and a reused one still holds the range of the last opening.
    calendar_->setMinimumDate(minimumDate());
    calendar_->setMaximumDate(maximumDate());
    calendar_->setSelectedDate(date());
    popup_->adjustSize();
    popup_->move(mapToGlobal(QPoint(0, height())));
    dropDownOpen_ = true;
    update();
    popup_->show();
    calendar_->setFocus();
}

void CBrvDateTimePicker::closeDropDown() {
    // Hiding a visible popup runs eventFilter before hide() returns, and that already clears the
    // flag. The block below covers a flag still set without a visible popup.
    if (popup_ && popup_->isVisible()) popup_->hide();
    if (dropDownOpen_) {
        dropDownOpen_ = false;
        update();
    }
}

bool CBrvDateTimePicker::eventFilter(QObject* watched, QEvent* e) {
    // A Qt::Popup window also closes by itself, for instance on a click outside it, without
    // passing through closeDropDown.
    if (watched == popup_ && e->type() == QEvent::Hide && dropDownOpen_) {
        dropDownOpen_ = false;
        update();
    }
    return QDateTimeEdit::eventFilter(watched, e);
}
