#pragma once
// Whole reads and writes on a descriptor for the archive files (internal, not exported).
#include <cstddef>
#include <cstdint>

namespace archive_io {

// Reads until `size` bytes or the end of the file; throws CArchiveException (readFailed).
std::size_t readFull(int fd, void* buffer, std::size_t size);
// Writes all bytes; returns 0, or the Win32 error of the failing write.
std::uint32_t writeFull(int fd, const void* data, std::size_t size);

} // namespace archive_io
