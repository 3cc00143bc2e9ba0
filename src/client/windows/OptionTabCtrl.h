#pragma once
// The options sheet's tab control, drawn in the dark look: a row of tabs over a framed display
// area where the sheet places its pages. A click on a tab selects it.
#include <QStringList>
#include <QWidget>

#include "ui/core/DpiState.h"
#include "ui/qt/IDialogControl.h"

class COptionTabCtrl : public QWidget, public ui::qt::IDialogControl {
    Q_OBJECT
public:
    explicit COptionTabCtrl(QWidget* parent = nullptr);

    void setTabs(const QStringList& texts);
    const QStringList& tabs() const { return tabs_; }
    int currentIndex() const { return current_; }
    // Selects a tab (emits currentChanged when it changes).
    void setCurrentIndex(int index);
    // The height of the tab row.
    int rowHeight() const;
    // Where tab `index` is drawn.
    QRect tabRect(int index) const;

    void setSelectedIndex(int index) override { setCurrentIndex(index); }
    int selectedIndex() const override { return current_; }
    void describeLayout(LayoutItem& item) const override;
    void setDpiState(_DPI_STATE* dpi) override { dpi_ = dpi ? dpi : &processDpiState(); }

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList tabs_;
    int current_ = 0;
    _DPI_STATE* dpi_ = &processDpiState();
};
