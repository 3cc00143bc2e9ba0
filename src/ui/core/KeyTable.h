#pragma once
// What a dialog does with the keys that could end it. One table for every dialog: Return, Esc
// and Ctrl+Break never end a dialog of the Swallow rule; the three dialogs of the Standard rule
// take Enter as their default button and Esc as Cancel. Everywhere Enter and Space press the
// focused button.
#include "ui/core/DialogDef.h"

enum class DialogKey { Return, Escape, CtrlBreak, Space, Other };

enum class KeyAction {
    Pass,          // the focused control handles it as usual
    Swallow,       // nothing happens
    PressFocused,  // the focused button is pressed
    PressDefault,  // the dialog's default button is pressed
    Cancel,        // the dialog's Cancel
};

KeyAction dialogKeyAction(KeyRule rule, DialogKey key, bool focusOnButton);
