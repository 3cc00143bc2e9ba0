#pragma once
// A push button drawn in its colour set: pushed, disabled and focused faces of its own.
#include <QAbstractButton>

#include "ui/qt/BrvControlBase.h"

class CBrvButton : public QAbstractButton, public CBrvControlBase {
    Q_OBJECT
public:
    explicit CBrvButton(QWidget* parent = nullptr);

    void setControlText(const QString& text) override;
    QString controlText() const override { return text(); }
    bool isPushButton() const override { return true; }
    QString mnemonicCaption() const override { return text(); }
    void describeLayout(LayoutItem& item) const override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
