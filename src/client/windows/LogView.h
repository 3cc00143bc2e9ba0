#pragma once
// The log viewer's text: read-only plain text, white on the dark grey, 1.5 points larger than
// the dialog's font, no wrapping (both scroll bars), shown from its last line.
#include <QPlainTextEdit>

#include "ui/qt/IDialogControl.h"

class CLogView : public QPlainTextEdit, public ui::qt::IDialogControl {
    Q_OBJECT
public:
    explicit CLogView(QWidget* parent = nullptr);

    // Replaces the text and scrolls to its last line.
    void setControlText(const QString& text) override;
    QString controlText() const override { return toPlainText(); }
    void describeLayout(LayoutItem& item) const override { item.kind = "log view"; }
    void setDpiState(_DPI_STATE* dpi) override;

    // The last line is in view.
    bool atLastLine() const;
};
