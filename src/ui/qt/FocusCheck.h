#pragma once
// Whether every control of a shown, active dialog that takes the focus shows that it has it: a
// control that looks the same with and without the focus is reported. The dialog's focus is
// where it was afterwards.
#include <string>
#include <vector>

class CKavoBaseDlg;

namespace ui::qt {

std::vector<std::string> checkFocusShown(CKavoBaseDlg& dialog);

} // namespace ui::qt
