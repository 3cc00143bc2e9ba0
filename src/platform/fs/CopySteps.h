#pragma once
// The steps of a copy, shared by the one-file copy (Copy.cpp) and the copies written ahead
// (StagedCopies.cpp). Used inside this folder only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "platform/error/HResult.h"
#include "platform/fs/Copy.h"

namespace platform::fs::detail {

// What writeCopy returns for a copy the cancel word stopped, and for a source that changed
// (its size, last-write or change time) while it was read.
constexpr int kCopyCancelled = -1;
constexpr int kCopySourceChanged = -2;

// Writes the open source (`src` its statx, taken when it was opened) into `out`, a file made
// for it owner-only (so holding no stored bits yet), with its stored attribute bits, permission
// bits and group (Permissions.h) and last-write time; nothing is flushed. 0, kCopyCancelled,
// kCopySourceChanged or the errno; `readErr` is set when the errno is the source's.
int writeCopy(int in, const struct statx& src, int& readErr, int out, const std::atomic<std::int32_t>* cancel);
// E_ACCESSDENIED when the entry `name` of the folder cannot be replaced by a file (a folder, a
// read-only file, a FIFO, socket or device).
HRESULT refuseReplaced(int folder, const std::string& name);
// Puts a written (and durable) file in place as `name` of its target folder, as the options say,
// through `commit(name, replace)` (0 or the errno, commitAt's); `where` is the folder's path,
// for the chosen path and messages. `err` is the errno of the last commit.
HRESULT placeCopy(const std::function<int(const std::string&, bool)>& commit, std::string name,
                  const std::u16string& where, const CopyOptions& options, int& err);

} // namespace platform::fs::detail
