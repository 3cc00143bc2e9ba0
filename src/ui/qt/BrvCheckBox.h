#pragma once
// A two-state check box that handles its own input: it toggles when the mouse button went down
// and up inside its square and caption, or when Space went down and up while it has the focus.
// A toggle notifies the dialog by a posted click.
#include <QAbstractButton>

#include "ui/core/ControlGeometry.h"
#include "ui/qt/BrvControlBase.h"

class CBrvCheckBox : public QAbstractButton, public CBrvControlBase {
    Q_OBJECT
public:
    explicit CBrvCheckBox(QWidget* parent = nullptr);

    // The owner reads and writes the check state directly: 0 or 1.
    int check() const { return input_.check(); }
    void setCheck(int check);

    const CheckBoxParts& parts() const { return parts_; }

    void setControlText(const QString& text) override;
    QString controlText() const override { return text(); }
    void setCheckState(int check) override { setCheck(check); }
    int checkState() const override { return check(); }
    QString mnemonicCaption() const override { return text(); }
    void describeLayout(LayoutItem& item) const override;

    QColor squareFill{230, 230, 230};
    QColor disabledSquareFill{150, 150, 150};

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dpiChanged() override { relayout(); }

private:
    void relayout();
    void apply(CheckBoxInput::Toggle toggle);
    QFont textFont() const;

    CheckBoxInput input_;
    CheckBoxParts parts_;
};
