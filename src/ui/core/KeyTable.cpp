/*
 * Maps a key, the dialog's rule and whether a button has focus to one action, without state or
 * side effects.
 */
#include "ui/core/KeyTable.h"

KeyAction dialogKeyAction(KeyRule rule, DialogKey key, bool focusOnButton) {
    const bool standard = rule == KeyRule::Standard;
    switch (key) {
    case DialogKey::Return:
        // Tested before the rule, so Return presses a focused button even under Swallow.
        if (focusOnButton) return KeyAction::PressFocused;
        return standard ? KeyAction::PressDefault : KeyAction::Swallow;
    case DialogKey::Escape:
    case DialogKey::CtrlBreak:
        return standard ? KeyAction::Cancel : KeyAction::Swallow;
    case DialogKey::Space:  // buttons press and check boxes toggle themselves
    case DialogKey::Other:
        break;
    }
    return KeyAction::Pass;
}
