#pragma once
// The layout checker and the key checks run on a laid-out dialog.
#include <string>
#include <vector>

#include "ui/core/LayoutCheck.h"

class CKavoBaseDlg;

namespace ui::qt {

// The dialog as the layout rules see it: its client area, the header band (id -1) and every
// control with its rectangle, visibility and text state.
LayoutSnapshot snapshotLayout(const CKavoBaseDlg& dialog);
std::vector<LayoutProblem> checkLayout(const CKavoBaseDlg& dialog);
// The problems as lines for a report.
std::vector<std::string> describeProblems(const CKavoBaseDlg& dialog);

// Keys: the tab chain follows the template's order, and no two buttons or check boxes share a
// mnemonic. Empty when both hold.
std::vector<std::string> checkKeys(const CKavoBaseDlg& dialog);

} // namespace ui::qt
