#pragma once
// One icon on a dialog, drawn over whatever the dialog paints behind it.
#include <QPixmap>
#include <QWidget>

#include "platform/error/HResult.h"
#include "ui/qt/IDialogControl.h"

class CTransparentPicCtrl : public QWidget, public ui::qt::IDialogControl {
    Q_OBJECT
public:
    explicit CTransparentPicCtrl(QWidget* parent = nullptr);

    // Sizes the control to size by size without moving it.
    HRESULT initialize(int size);
    // Takes the icon; the parent repaints the area under the control. E_POINTER without a parent.
    HRESULT SetIcon(const QPixmap& icon);
    const QPixmap& icon() const { return icon_; }
    int iconSize() const { return size_; }

    void describeLayout(LayoutItem& item) const override { item.kind = "icon"; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap icon_;
    int size_ = 0;
};
