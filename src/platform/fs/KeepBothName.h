#pragma once
// The names a keep-both copy tries: " (n)" goes in front of the last four characters when
// the fourth from the end is a dot ("report.txt" -> "report (2).txt"), else at the end
// ("page.html" -> "page.html (2)", "notes" -> "notes (2)").
#include <string>

#include "platform/fs/Copy.h"

namespace platform::fs {

std::u16string keepBothName(const std::u16string& target, unsigned number);

// Copy options that keep what is at `target` and take its first free keep-both name, up to
// " (999999)" (then 0x80070050). The options refer to `target`: keep it alive while copying.
CopyOptions keepBothOptions(const std::u16string& target);

} // namespace platform::fs
