#pragma once
// Private-profile (INI) files, our own: UTF-16LE with byte-order mark for new files; UTF-8
// (with or without BOM) and 8-bit files are read too and keep their encoding when rewritten.
// Section and key names compare without regard to case; an empty value is not a missing key.
// Every write rewrites the whole file through a temp file and a rename, under an flock on a
// lock file beside it, so several processes can write one file without losing a line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

// The value of [section] key, or nullopt when the file, the section or the key is missing.
std::optional<std::u16string> readString(const std::string& file, std::u16string_view section,
                                         std::u16string_view key);

// Like GetPrivateProfileString: copies the value (or `def` when missing) into buf, cut to
// size-1 units plus a zero, and returns the number of units copied without the zero
// (size-1 when cut). size 0 copies nothing and returns 0.
std::uint32_t getString(const std::string& file, std::u16string_view section, std::u16string_view key,
                        std::u16string_view def, char16_t* buf, std::uint32_t size);

// The value or `def`.
std::u16string getString(const std::string& file, std::u16string_view section, std::u16string_view key,
                         std::u16string_view def);

// Like GetPrivateProfileInt: an optional sign and the leading decimal digits of the value;
// `def` when the key is missing; 0 when the value starts with no digit.
int getInt(const std::string& file, std::u16string_view section, std::u16string_view key, int def);

// Like WritePrivateProfileString. A null key deletes the section; a null value deletes the key.
// Every other section and key is kept as it stands. Values (and names) holding CR or LF are
// refused with ERROR_INVALID_PARAMETER (87), as are names that would read back as another line
// ('[' or ']' in a section, '=' in a key, a key starting with ';' or '['). A file read-only to
// its owner gives ERROR_ACCESS_DENIED (5). Returns 0 or a Win32 error number.
std::uint32_t writeString(const std::string& file, std::u16string_view section,
                          std::optional<std::u16string_view> key, std::optional<std::u16string_view> value);

// Section names in file order; the key names of one section in file order.
std::vector<std::u16string> sectionNames(const std::string& file);
std::vector<std::u16string> keyNames(const std::string& file, std::u16string_view section);

} // namespace platform::ini
