#pragma once
// A radio button drawn in its colour set: a round light face with a dark dot when chosen, its
// caption (if any) beside it. Buttons of one parent exclude each other; a click notifies the
// dialog.
#include <QRadioButton>

#include "ui/qt/BrvControlBase.h"

class CBrvRadioButton : public QRadioButton, public CBrvControlBase {
    Q_OBJECT
public:
    explicit CBrvRadioButton(QWidget* parent = nullptr);

    // The round face, as drawn now.
    QRect faceRect() const;

    void setControlText(const QString& text) override { setText(text); }
    QString controlText() const override { return text(); }
    void setCheckState(int check) override { setChecked(check != 0); }
    int checkState() const override { return isChecked() ? 1 : 0; }
    QString mnemonicCaption() const override { return text(); }
    void describeLayout(LayoutItem& item) const override;

    QColor faceFill{230, 230, 230};
    QColor disabledFaceFill{150, 150, 150};

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};
