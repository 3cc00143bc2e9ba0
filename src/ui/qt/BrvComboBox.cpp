/*
 * Draws a combo box's closed face and its list items, and leaves choosing, opening and keyboard
 * handling to QComboBox. The font is set from the dpi, and the face, the item delegate and
 * describeLayout all read it back from the widget, so a dpi change reaches them together. The
 * colours of the face come from CBrvControlBase, those of the items from the palette.
 */
#include "ui/qt/BrvComboBox.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "ui/core/ControlGeometry.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Paint.h"

using namespace ui::qt;

namespace {

// One line per item in the combo's own font, centred vertically.
class ComboItemDelegate : public QAbstractItemDelegate {
public:
    // The combo is also the Qt parent, so it deletes the delegate and combo_ stays valid for as
    // long as the delegate is used.
    explicit ComboItemDelegate(CBrvComboBox* combo) : QAbstractItemDelegate(combo), combo_(combo) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        p->fillRect(option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        p->setFont(combo_->font());
        p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        p->drawText(option.rect.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
    }
    // The 6 covers the margins of 3 on each side in paint; change them together or the text is cut
    // off.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const QFontMetrics fm(combo_->font());
        return QSize(fm.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 6, fm.height() + combo_->sy(4));
    }

private:
    CBrvComboBox* combo_;
};

} // namespace

CBrvComboBox::CBrvComboBox(QWidget* parent) : QComboBox(parent), CBrvControlBase(this, 0) {
    setItemDelegate(new ComboItemDelegate(this));
    setFocusPolicy(Qt::StrongFocus);
    // Gives the control its first font. Called from a constructor, it runs this class's version
    // even if a derived class overrides it.
    dpiChanged();
}

void CBrvComboBox::dpiChanged() { setFont(comboFont(dpi())); }

void CBrvComboBox::describeLayout(LayoutItem& item) const {
    item.kind = "combo box";
    const QFontMetrics fm(font());
    int widest = 0;
    // Measures every item, not just the current one, so the check holds for whatever is chosen
    // later. An empty list counts as width 0.
    for (int i = 0; i < count(); ++i) widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    const ControlMetrics m = controlMetrics();
    // Left margin, text, gap, arrow and right margin in turn: a widest item of 80, an arrow of 10
    // and sx(4) of 4 need 99 pixels.
    item.textFits = 3 + widest + 2 + m.UI_COMBO_ARROW_WIDTH + sx(4) <= width() && fm.height() <= height();
}

void CBrvComboBox::paintEvent(QPaintEvent* event) {
    // Without paintFrame, Qt's style draws the whole face and the colours set here are not used
    // for it.
    if (!paintFrame) return QComboBox::paintEvent(event);
    QPainter p(this);
    const QRect r = rect();
    const bool disabled = !isEnabled();
    p.fillRect(r, backgroundColor);
    const ControlMetrics m = controlMetrics();
    const auto tri = comboArrow(width(), height(), m, dpi());
    // The save and restore keep smoothing and the brush to the triangle, so that the frame, text
    // and focus lines are drawn without them.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(frameColor, m.UI_COMBO_FRAME_WIDTH));
    p.setBrush(frameColor);
    const QPoint pts[] = {{tri[0].x, tri[0].y}, {tri[1].x, tri[1].y}, {tri[2].x, tri[2].y}};
    p.drawPolygon(pts, 3);
    p.restore();
    draw3dFrame(p, r, lightEdge, darkEdge);
    // Caps the characters measured and drawn for a very long item; the item itself is unchanged.
    const QString shown = currentText().left(260);
    if (!shown.isEmpty()) {
        p.setFont(font());
        const QFontMetrics fm(font());
        // The text stops two pixels short of the triangle's first corner: with that corner at x
        // 100 the area is 95 wide from x 3. The max keeps the width from going negative in a very
        // narrow control, and the clip below cuts longer text.
        const QRect textArea(3, 0, std::max(0, tri[0].x - 3 - 2), height());
        const int w = std::min(fm.horizontalAdvance(shown), textArea.width());
        const QRect used(textArea.left(), (height() - fm.height()) / 2, w, fm.height());
        p.fillRect(used, backgroundColor);
        p.setPen(disabled ? disabledTextColor : textColor);
        p.setClipRect(textArea);
        p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        p.setClipping(false);
    }
    // The focus: a dotted rectangle round the text area, as the other controls draw theirs.
    if (hasFocus())
        drawFocusRect(p, QRect(2, 2, std::max(1, tri[0].x - 2 - 2), std::max(1, height() - 4)),
                      disabled ? disabledTextColor : textColor);
}
