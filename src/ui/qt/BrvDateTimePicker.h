#pragma once
// A date field drawn in its colour set: background, a sunken frame and a drop-down button at
// the right; the button (or F4, or Alt+Down) opens a month calendar below the field. The date
// is shown and edited in the user's locale.
#include <QDateTimeEdit>

#include "ui/qt/BrvControlBase.h"

class QCalendarWidget;
class QFrame;

class CBrvDateTimePicker : public QDateTimeEdit, public CBrvControlBase {
    Q_OBJECT
public:
    explicit CBrvDateTimePicker(QWidget* parent = nullptr);

    bool dropDownOpen() const { return dropDownOpen_; }
    void openDropDown();
    void closeDropDown();
    // The drop-down button's rectangle.
    QRect buttonRect() const;

    QString controlText() const override { return text(); }
    void describeLayout(LayoutItem& item) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dpiChanged() override { placeEditor(); }

private:
    void placeEditor();
    void applyColors();

    QFrame* popup_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
    bool dropDownOpen_ = false;
};
