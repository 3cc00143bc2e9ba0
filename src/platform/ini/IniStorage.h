#pragma once
// Whole-file reads and the replacing write of INI files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform::ini {

// Reads the whole regular file. Returns 0 or a Win32 error (2 when it does not exist).
// `mode`, when given, receives the file's permission bits.
std::uint32_t readWholeFile(const std::string& path, std::string& bytes, mode_t* mode = nullptr);

// Writes `bytes` to a temp file beside `path`, flushes it to disk and renames it over `path`,
// so a reader sees the old file or the new one, never a part. `mode` keeps the permissions of
// the file replaced; a new file gets the default ones. The caller holds the file's lock, which
// makes the one temp name safe. Returns 0 or a Win32 error; on failure `path` is untouched.
std::uint32_t replaceWholeFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode);

} // namespace platform::ini
