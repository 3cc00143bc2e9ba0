#pragma once
// The clean-up tool: for the product its argument names, every account's restore points and
// the product's key in every account's registry hive that nobody has open. Returns the exit
// code: 1 for a missing or unknown argument or unreadable accounts, else 0, also when some
// deletions failed (an uninstall must go on; each failure is told on standard error).
#include <string>
#include <vector>

#include "cleanup/SweeproEnvironment.h"

// The arguments as the installer passes them, one per product.
constexpr char16_t kSweeproClientArgument[] = u"\\Brimvale\\Duvanel\\2.0\\RestorePoint";
constexpr char16_t kSweeproServerArgument[] = u"\\Brimvale\\Kestrom\\2.0\\RestorePoint";

// `args` without the program name.
int runSweepro(const std::vector<std::u16string>& args, const SweeproEnvironment& env);
