#pragma once
// A drop-down list drawn in its colour set: with paint frame set, its face is ours (background,
// a triangle pointing down at the right, a sunken frame and the current text in its own font);
// the list's items are drawn in that font, the selected one in the highlight colours.
#include <QComboBox>

#include "ui/qt/BrvControlBase.h"

class CBrvComboBox : public QComboBox, public CBrvControlBase {
    Q_OBJECT
public:
    explicit CBrvComboBox(QWidget* parent = nullptr);

    QString controlText() const override { return currentText(); }
    void setSelectedIndex(int index) override { setCurrentIndex(index); }
    int selectedIndex() const override { return currentIndex(); }
    void describeLayout(LayoutItem& item) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dpiChanged() override;
};
