#pragma once
// Copying one file: to a temp file in the target's folder, flushed, times and attributes
// set, then renamed into place. A failed or cancelled copy removes the temp file and leaves
// whatever was at the target as it was.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error/HResult.h"

namespace platform::fs {

// What a cancelled copy ends with, as the system reports a stopped copy.
constexpr std::uint32_t kErrorRequestAborted = 1235;
// What a copy ends with whose source changed while it was read, twice (ERROR_SHARING_VIOLATION:
// "being used by another process").
constexpr std::uint32_t kErrorSourceChanged = win32::ERROR_SHARING_VIOLATION;
// The cancel word is read before each chunk of this many bytes.
constexpr std::size_t kCopyChunkBytes = 1u << 20;

struct CopyOptions {
    // Non-zero stops the copy before its next chunk (0x800704D3).
    const std::atomic<std::int32_t>* cancel = nullptr;
    // true: an existing target is replaced (not a folder, a read-only file, a FIFO, socket or
    // device: 0x80070005).
    // false: the copy only takes a free name; a taken one gives 0x80070050 unless `nextName`
    // offers another.
    bool replace = true;
    // For replace == false: the name to try for attempt 2, 3, ... once the previous one is
    // taken; an empty name ends the search. Each name is taken atomically. Only the last name
    // of what it gives is used: the copy stays in the target's folder.
    std::function<std::u16string(unsigned attempt)> nextName;
    // Receives the path the copy was written to.
    std::u16string* chosen = nullptr;
};

// Copies a regular file (links followed), keeping its last-write time, its stored attribute
// bits, its permission bits and group. The temp file is ours (TempFile.h): locked while
// written, and its owner's alone until the data is in: then it gets the source's bits (but
// set-id bits). Where the copier cannot give it the source's group, its group bits are cut to
// what the source lets everyone do, so the copy never lets anyone do more than the source.
// A link at the target is replaced by the file, never written through. A FIFO, socket or
// device is never opened, at either end (0x80070005).
//
// A source that changes while it is read (its size, last-write or change time, or its name
// given to another file) is not put in place: it is read once more, and when it changed again
// the copy fails with kErrorSourceChanged, the target left as it was.
HRESULT copyFile(std::u16string_view source, std::u16string_view target, const CopyOptions& options);

class RootFolder;
// The same below two roots (RootFolder.h): the source is read through a link at its last step
// (a linked file arrives as the file it points to), the target's folders are resolved without
// links and the copy lands beside the target in that very folder.
HRESULT copyFile(const RootFolder& sourceRoot, std::u16string_view sourceRel, const RootFolder& targetRoot,
                 std::u16string_view targetRel, const CopyOptions& options);

} // namespace platform::fs
