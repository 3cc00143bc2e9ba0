#pragma once
// Names of saved messages in a restore point: three decimal numbers (milliseconds since boot,
// seconds since 1970, and a draw of 0 to 32767) and ".msg", taken exclusively, so that two
// backups within one millisecond never share a file.
#include <string>
#include <string_view>

#include "platform/error/HResult.h"

// Creates an empty "<folder>/<numbers>.msg" that did not exist before, drawing again while the
// name is taken; `base` receives the path without ".msg".
HRESULT reserveMailBackupName(std::u16string_view folder, std::u16string& base);

// A mail folder or subject as one component of a local path: "/" and "%" are written as %2F
// and %25, "." and ".." as %2E and %2E%2E, an empty name as "%": no name leaves the folder it
// is put in.
std::u16string mailNameAsPathComponent(std::u16string_view name);
