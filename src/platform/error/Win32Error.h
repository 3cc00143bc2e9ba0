#pragma once
// errno to Win32 error numbers, and the texts of the system errors the product reports.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"

namespace platform {

// What an EEXIST means to the caller: "file exists" (80) for creating a file, "already exists"
// (183) for creating a folder or renaming onto a name.
enum class ExistsAs : std::uint32_t { FileExists = 80, AlreadyExists = 183 };

// Maps errno. ENOENT alone cannot tell a missing file (2) from a missing folder on the way (3);
// this form reads it as 2.
std::uint32_t win32FromErrno(int err, ExistsAs exists = ExistsAs::AlreadyExists);
// The same for a call on `path` (UTF-8): ENOENT is 2 when the parent folder exists, 3 when not.
std::uint32_t win32FromErrnoAt(int err, std::string_view path, ExistsAs exists = ExistsAs::AlreadyExists);

inline HRESULT hresultFromErrno(int err, ExistsAs exists = ExistsAs::AlreadyExists) {
    return hresultFromWin32(win32FromErrno(err, exists));
}
inline HRESULT hresultFromErrnoAt(int err, std::string_view path, ExistsAs exists = ExistsAs::AlreadyExists) {
    return hresultFromWin32(win32FromErrnoAt(err, path, exists));
}

// The English text of a system or network error, given as Win32 number or as 0x8007xxxx.
// Empty for codes we have no text for (the product's own 0x87xxxxxx codes among them), so
// that callers fall back to their UI texts.
std::u16string systemErrorText(std::uint32_t code);

} // namespace platform
