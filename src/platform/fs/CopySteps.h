#pragma once
// The steps of a copy, shared by the one-file copy (Copy.cpp) and the copies written ahead
// (StagedCopies.cpp). Used inside this folder only.
#include <atomic>
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "platform/error/HResult.h"
#include "platform/fs/Copy.h"
#include "platform/fs/TempFile.h"

namespace platform::fs::detail {

// What writeCopy returns for a copy the cancel word stopped.
constexpr int kCopyCancelled = -1;

// Writes the open source (`src` its statx) into the temp file with its stored attribute bits,
// permission bits and last-write time; nothing is flushed. 0, kCopyCancelled or the errno;
// `readErr` is set when the errno is the source's.
int writeCopy(int in, const struct statx& src, int& readErr, TempFile& temp, const std::atomic<std::int32_t>* cancel);
// E_ACCESSDENIED when the entry `name` of the folder cannot be replaced by a file (a folder, a
// read-only file).
HRESULT refuseReplaced(int folder, const std::string& name);
// Renames the written (and durable) temp file to `name` in its folder, as the options say;
// `where` is the folder's path, for the chosen path and messages.
HRESULT placeCopy(TempFile& temp, std::string name, const std::u16string& where, const CopyOptions& options);

} // namespace platform::fs::detail
