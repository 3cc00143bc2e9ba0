/*
 * Holds what the drawn controls share beside their Qt base class: colours, tooltip text and the
 * dpi state they scale by. It acts on the widget through owner_, so a change here repaints the
 * control, and a new dpi state reaches the derived class through dpiChanged.
 */
#include "ui/qt/BrvControlBase.h"

#include <utility>

#include <QApplication>
#include <QPalette>
#include <QTextDocument>
#include <QWidget>

#include "ui/core/ControlGeometry.h"
#include "ui/qt/Colors.h"
#include "ui/qt/QtText.h"

using namespace ui::qt;

// Disabled colours start out equal to the enabled ones; they differ only once setDarkColors or the
// owner sets them.
CBrvControlBase::CBrvControlBase(QWidget* owner, int ownerDraw)
    : owner_(owner), ownerDraw_(ownerDraw), dpi_(&processDpiState()) {
    readDpi(*dpi_);
    const QPalette pal = QApplication::palette();
    textColor = pal.color(QPalette::Active, QPalette::WindowText);
    backgroundColor = pal.color(QPalette::Active, QPalette::Base);
    disabledTextColor = pal.color(QPalette::Active, QPalette::WindowText);
    disabledBackgroundColor = pal.color(QPalette::Active, QPalette::Base);
    frameColor = pal.color(QPalette::Active, QPalette::Shadow);
}

void CBrvControlBase::setDarkColors(bool setDisabledBackground, bool setFrame) {
    textColor = kDarkText;
    backgroundColor = kDarkBackground;
    disabledTextColor = kDarkDisabledText;
    if (setDisabledBackground) disabledBackgroundColor = kDarkDisabledBackground;
    if (setFrame) frameColor = kDarkText;
}

void CBrvControlBase::setBoldFont() {
    QFont f = owner_->font();
    f.setWeight(QFont::Bold);
    owner_->setFont(f);
    owner_->update();
}

void CBrvControlBase::setToolTip(const QString& text) {
    toolTipText_ = text;
    hasToolTip_ = true;
    QString broken = qs(breakToolTipText(u16(text), *dpi_));
    // Leaves the line feeds as the only breaks, which WhiteSpacePre then keeps.
    broken.remove(QLatin1Char('\r'));
    // Qt reads a tooltip that looks like markup as rich text: hand it over as the markup of
    // the plain text, so every character shows as it is.
    owner_->setToolTip(Qt::convertFromPlainText(broken, Qt::WhiteSpacePre));
}

void CBrvControlBase::removeToolTip() {
    hasToolTip_ = false;
    toolTipText_.clear();
    owner_->setToolTip(QString());
}

void CBrvControlBase::invalidate() { owner_->update(); }

int CBrvControlBase::getTextWidth() const {
    const QString t = controlText();
    return t.isEmpty() ? 0 : owner_->fontMetrics().horizontalAdvance(t);
}

// Null goes back to the process-wide state. The pointer is kept, so a state passed in must outlive
// its use here. It is read before dpiChanged, because overrides lay out or pick fonts from the new
// value.
void CBrvControlBase::setDpiState(_DPI_STATE* dpi) {
    dpi_ = dpi ? dpi : &processDpiState();
    readDpi(*dpi_);
    dpiChanged();
    owner_->update();
}
