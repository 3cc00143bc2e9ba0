#pragma once
// What the dialog base asks of every control it binds by id: its text, check state and
// selection for IDialogItems, and what the layout checker needs to know about it.
#include <QString>

#include "ui/core/DpiState.h"
#include "ui/core/LayoutCheck.h"

namespace ui::qt {

class IDialogControl {
public:
    virtual ~IDialogControl() = default;

    virtual void setControlText(const QString&) {}
    virtual QString controlText() const { return {}; }
    virtual void setCheckState(int) {}
    virtual int checkState() const { return 0; }
    virtual void setSelectedIndex(int) {}
    virtual int selectedIndex() const { return -1; }
    virtual void setPosition(int) {}
    virtual int position() const { return 0; }

    // A push button: Enter presses it when it has the focus.
    virtual bool isPushButton() const { return false; }
    // The caption whose "&" marks count as mnemonics (buttons and check boxes), else empty.
    virtual QString mnemonicCaption() const { return {}; }
    // Fills kind, elides, textFits, elided, toolTipHasText, textRect and inkRect (in the
    // control's own coordinates) and texts; id, rect and visibility are the dialog's.
    virtual void describeLayout(LayoutItem& item) const { item.kind = "control"; }
    // The scaling state of the control's dialog (the process's until a dialog gives its own).
    virtual void setDpiState(_DPI_STATE*) {}
};

} // namespace ui::qt
