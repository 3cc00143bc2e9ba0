/*
 * Shows a scrolling column of row widgets inside the viewport, while model_ holds the rows and
 * selection and works out the positions. The scroll bar counts rows, not pixels, and topIndex_ is
 * the first row shown. Adding, removing or resizing updates the scroll range first, since that can
 * lower topIndex_, and then runs layoutRows, which ends by placing the focus frame. Moving the bar
 * comes back through scrollContentsBy.
 */
#include "ui/qt/DlgListBox.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "ui/qt/Colors.h"
#include "ui/qt/Paint.h"

using namespace ui::qt;

CDlgListBox::CDlgListBox(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    viewport()->setAutoFillBackground(false);
    // A widget of its own, because rows are children of the viewport and would cover a frame
    // painted on it. It lets mouse events through to the rows, and eventFilter does its painting.
    focusFrame_ = new QWidget(viewport());
    focusFrame_->setAttribute(Qt::WA_TransparentForMouseEvents);
    focusFrame_->setFocusPolicy(Qt::NoFocus);
    focusFrame_->installEventFilter(this);
    focusFrame_->hide();
}

CDlgListBox::~CDlgListBox() = default;

// `index` is written only on success; after a failure the caller's value is unchanged.
HRESULT CDlgListBox::addItem(std::unique_ptr<IListRow>& row, int& index) {
    std::int32_t i = -1;
    const HRESULT hr = model_.addItem(row, i);
    if (SUCCEEDED(hr)) {
        index = i;
        updateScrollRange();
        layoutRows();
    }
    return hr;
}

int CDlgListBox::selectItem(int index) {
    const int selected = model_.selectItem(index);
    if (selected >= 0) setTopIndex(model_.topIndexShowing(selected, topIndex_, viewport()->height()));
    return selected;
}

HRESULT CDlgListBox::removeItem(int index) {
    const HRESULT hr = model_.removeItem(index);
    updateScrollRange();
    layoutRows();
    return hr;
}

bool CDlgListBox::hostRow(IListRow& row, std::int32_t) {
    auto* w = dynamic_cast<QWidget*>(&row);
    if (!w) return false;
    // setParent also hides the widget, so a row appears once layoutRows makes it visible. A row
    // that is not a widget is refused.
    w->setParent(viewport());
    return true;
}

void CDlgListBox::releaseRow(IListRow& row) {
    if (auto* w = dynamic_cast<QWidget*>(&row)) w->hide();
}

// The frame moves at once, but the signal waits for the event loop, so its receivers run after the
// current call has finished.
void CDlgListBox::selectionChanged() {
    placeFocusFrame();
    // Posted, as the list's selection notice is.
    QMetaObject::invokeMethod(this, [this] { emit selectionChange(); }, Qt::QueuedConnection);
}

// With a highest top index of 4, a request for 7 gives 4. Setting the bar to the value it already
// has triggers nothing, so the second branch does the layout itself when only topIndex_ is behind.
void CDlgListBox::setTopIndex(int index) {
    const int top = std::clamp(index, 0, std::max(0, model_.maxTopIndex(viewport()->height())));
    if (verticalScrollBar()->value() != top)
        verticalScrollBar()->setValue(top);  // scrollContentsBy follows
    else if (top != topIndex_) {
        topIndex_ = top;
        layoutRows();
    }
}

void CDlgListBox::updateScrollRange() {
    const int max = model_.maxTopIndex(viewport()->height());
    verticalScrollBar()->setRange(0, max);
    // The page is the number of rows seen at the end of the list: 10 rows with a highest top index
    // of 6 give a page of 4.
    verticalScrollBar()->setPageStep(std::max(1, model_.count() - max));
    topIndex_ = std::min(topIndex_, max);
}

void CDlgListBox::layoutRows() {
    const auto placements = model_.layout(topIndex_, viewport()->height());
    for (int i = 0; i < model_.count(); ++i) {
        auto* w = dynamic_cast<QWidget*>(model_.row(i));
        if (!w) continue;
        const auto& p = placements[static_cast<std::size_t>(i)];
        w->move(0, p.top);
        w->setVisible(p.visible);
    }
    placeFocusFrame();
}

void CDlgListBox::placeFocusFrame() {
    if (!focusFrame_) return;
    if (!hasFocus()) return focusFrame_->hide();
    // The whole viewport is framed when no row is selected or the selected one is scrolled out of
    // view.
    QRect frame = viewport()->rect();
    if (auto* row = dynamic_cast<QWidget*>(model_.selected() >= 0 ? model_.row(model_.selected()) : nullptr);
        row && row->isVisible())
        frame = row->geometry().intersected(viewport()->rect());
    focusFrame_->setGeometry(frame);
    focusFrame_->show();
    // Rows added later would otherwise lie above the frame.
    focusFrame_->raise();
    focusFrame_->update();
}

void CDlgListBox::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    placeFocusFrame();
}

void CDlgListBox::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    placeFocusFrame();
}

bool CDlgListBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched == focusFrame_ && e->type() == QEvent::Paint) {
        QPainter p(focusFrame_);
        drawFocusRect(p, focusFrame_->rect().adjusted(1, 1, -2, -2), Qt::white);
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, e);
}

void CDlgListBox::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateScrollRange();
    layoutRows();
}

void CDlgListBox::scrollContentsBy(int, int) {
    // The new position is read from the bar, so the distances passed in are not needed.
    topIndex_ = verticalScrollBar()->value();
    layoutRows();
}

void CDlgListBox::keyPressEvent(QKeyEvent* e) {
    RowListModel::Key key = RowListModel::Key::Other;
    switch (e->key()) {
    case Qt::Key_Up: key = RowListModel::Key::Up; break;
    case Qt::Key_Down: key = RowListModel::Key::Down; break;
    case Qt::Key_Left: key = RowListModel::Key::Left; break;
    case Qt::Key_Right: key = RowListModel::Key::Right; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F1:
        // An ignored key goes on to the parent widget; the others end here, even when the model
        // does nothing with them.
        return e->ignore();  // the dialog's keys
    default: break;
    }
    const int before = model_.selected();
    if (model_.onKey(key) == RowListModel::KeyResult::FocusAndSwallow) setFocus(Qt::OtherFocusReason);
    // Scrolls only when the key moved the selection, so other keys leave the view where it is.
    if (model_.selected() != before && model_.selected() >= 0)
        setTopIndex(model_.topIndexShowing(model_.selected(), topIndex_, viewport()->height()));
    e->accept();
}

void CDlgListBox::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    e->accept();
}

bool CDlgListBox::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::Paint) {
        QPainter p(viewport());
        // Fills the area behind and between the rows, as automatic filling is turned off in the
        // constructor.
        p.fillRect(viewport()->rect(), kListBackground);
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}
