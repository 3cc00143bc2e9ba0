#include "client/windows/LogView.h"

#include <QScrollBar>
#include <QTimer>

#include "ui/qt/Fonts.h"

CLogView::CLogView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Read-only, but with the caret and keyboard selection, so the focus shows in the view.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(50, 50, 50));
    pal.setColor(QPalette::Text, QColor(255, 255, 255));
    setPalette(pal);
    setDpiState(nullptr);
}

void CLogView::setDpiState(_DPI_STATE* dpi) {
    const _DPI_STATE& state = dpi ? *dpi : processDpiState();
    QFont f = ui::qt::dialogFont(state);
    // 30 twips (1.5 points) above the dialog's own size.
    f.setPixelSize(f.pixelSize() + scaleY(state, 2));
    setFont(f);
}

void CLogView::setControlText(const QString& text) {
    setPlainText(text);
    moveCursor(QTextCursor::End);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    // Once laid out the range may grow: at the end again.
    QTimer::singleShot(0, this, [this] { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); });
}

bool CLogView::atLastLine() const { return verticalScrollBar()->value() == verticalScrollBar()->maximum(); }
