#pragma once
// Finding a program by its name in the folders of PATH, as a desktop launches its helpers. Only
// absolute folders count: an empty or relative entry would make the working folder decide.
#include <string>
#include <string_view>

namespace platform::process {

// The absolute path of the first executable regular file called `name` in PATH's folders;
// empty when there is none, or when `name` is empty or holds a '/'.
std::string findProgram(std::string_view name);

} // namespace platform::process
