#pragma once
// Where the per-user Run value of the system lives here: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<name>.desktop, whose Exec line starts the program with its
// arguments when the user logs on. Its TryExec names the program, so that the desktop passes the
// entry over once the program is gone (the package removed while the entry stays in the home).
#include <string>
#include <string_view>

#include "platform/error/HResult.h"

// The entry's path (UTF-16); empty when there is no configuration folder.
std::u16string autoStartEntryPath(std::u16string_view name);
// Writes the entry through a temp file (0600, the folder made 0700 when missing). The program
// is quoted as the entry format wants it; E_INVALIDARG for a program or arguments holding a
// control character, which no Exec line can carry.
HRESULT writeAutoStartEntry(std::u16string_view name, std::u16string_view program, std::u16string_view arguments);
// Removes the entry; an entry that is not there is no failure.
HRESULT removeAutoStartEntry(std::u16string_view name);
