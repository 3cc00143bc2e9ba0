#pragma once
// A progress bar of two bitmaps: the track over the whole control and the filled part from the
// left edge. Positions run from 0 to 10000; one outside the bounds is shown at the nearer bound.
#include <QWidget>

#include "platform/error/HResult.h"
#include "ui/qt/IDialogControl.h"

class CMyProgressCtrl : public QWidget, public ui::qt::IDialogControl {
    Q_OBJECT
public:
    explicit CMyProgressCtrl(QWidget* parent = nullptr);

    // Position 0, bounds 0 and 10000; E_FAIL when a bitmap is missing.
    HRESULT initialize();
    void setPos(int position);
    int pos() const { return position_; }
    // The filled width as drawn now.
    int fillWidth() const;

    void setPosition(int position) override { setPos(position); }
    int position() const override { return pos(); }
    void describeLayout(LayoutItem& item) const override { item.kind = "progress bar"; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int position_ = 0;
    int lower_ = 0;
    int upper_ = 10000;
    int trackId_ = 175;
    int barId_ = 176;
};
