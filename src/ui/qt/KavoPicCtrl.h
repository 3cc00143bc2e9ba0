#pragma once
// A picture from the embedded images: stretched over the control (never wider than high when
// the control is wider), or at its natural size scaled to the screen at the top left.
#include <QImage>
#include <QString>
#include <QWidget>

#include "ui/qt/IDialogControl.h"

class CKavoPicCtrl : public QWidget, public ui::qt::IDialogControl {
    Q_OBJECT
public:
    CKavoPicCtrl(int resourceId, bool stretch, const QString& resourceType, QWidget* parent = nullptr);
    // The sharing server's form: always stretched.
    CKavoPicCtrl(int resourceId, const QString& resourceType, QWidget* parent = nullptr);

    // 1 when the image was found and loaded, else 0.
    static int loadImage(int resourceId, const QString& resourceType, QImage& image);

    int loaded() const { return loaded_; }
    bool stretch() const { return stretch_; }
    // Where the image is drawn now.
    QRect imageRect() const;

    void describeLayout(LayoutItem& item) const override { item.kind = "picture"; }
    void setDpiState(_DPI_STATE* dpi) override { dpi_ = dpi ? dpi : &processDpiState(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int resourceId_;
    QString resourceType_;
    bool stretch_;
    QImage image_;
    int loaded_ = 0;
    _DPI_STATE* dpi_ = &processDpiState();
};
