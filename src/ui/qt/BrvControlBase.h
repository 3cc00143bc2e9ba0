#pragma once
// The second base of every owner-drawn control: its colours, the scaling state it draws with,
// a bold font and a tooltip that shows plain text broken into lines.
#include <QColor>
#include <QString>

#include "ui/core/DpiState.h"
#include "ui/core/LayoutMetrics.h"
#include "ui/qt/IDialogControl.h"

class QWidget;

class CBrvControlBase : public ui::qt::IDialogControl {
public:
    // The owner is the control's own widget; `ownerDraw` 1 for the button, check box, date
    // picker and edit field. Colours start as the application's palette gives them.
    CBrvControlBase(QWidget* owner, int ownerDraw);
    ~CBrvControlBase() override = default;
    CBrvControlBase(const CBrvControlBase&) = delete;
    CBrvControlBase& operator=(const CBrvControlBase&) = delete;

    // The owner's font made bold.
    void setBoldFont();
    // The whole text as the tooltip, broken every scaleX(64) characters, shown as plain text.
    void setToolTip(const QString& text);
    void removeToolTip();
    bool hasToolTip() const { return hasToolTip_; }
    // The text the tooltip shows (without the line breaks), empty when there is none.
    const QString& toolTipText() const { return toolTipText_; }

    virtual void invalidate();
    // The width of the owner's text in the owner's font, 0 for an empty text.
    virtual int getTextWidth() const;

    // The scaling state the control draws with: the process-wide one unless its dialog gives
    // it its own copy.
    void setDpiState(_DPI_STATE* dpi) override;
    _DPI_STATE& dpi() const { return *dpi_; }
    ControlMetrics controlMetrics() const { return computeControlMetrics(*dpi_); }
    int sx(int n) const { return scaleX(*dpi_, n); }
    int sy(int n) const { return scaleY(*dpi_, n); }

    QWidget* owner() const { return owner_; }
    int ownerDraw() const { return ownerDraw_; }

    QColor textColor;
    QColor backgroundColor;
    QColor disabledTextColor;
    QColor disabledBackgroundColor;
    QColor frameColor;
    QColor pressedBackground{80, 20, 20};
    QColor lightEdge{150, 150, 150};
    QColor darkEdge{100, 100, 100};
    bool paintFrame = false;

protected:
    // The dark colour set of the CKavoCtrl classes; a default colour stays where `keep` is set.
    void setDarkColors(bool setDisabledBackground, bool setFrame);
    void swapEdges() { std::swap(lightEdge, darkEdge); }
    // Called when the scaling state changes: controls re-measure.
    virtual void dpiChanged() {}

private:
    QWidget* owner_;
    int ownerDraw_;
    _DPI_STATE* dpi_;
    bool hasToolTip_ = false;
    QString toolTipText_;
};
