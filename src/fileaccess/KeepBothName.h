#pragma once
// The names a keep-both copy tries: " (n)" goes in front of the last four characters when
// the fourth from the end is a dot ("report.txt" -> "report (2).txt"), else at the end
// ("page.html" -> "page.html (2)", "notes" -> "notes (2)").
#include <string>

namespace dorvik {

std::u16string keepBothName(const std::u16string& target, unsigned number);

} // namespace dorvik
