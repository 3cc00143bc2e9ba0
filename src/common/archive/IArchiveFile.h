#pragma once
// The byte file under an archive: a real file, a file written through a temp name, or memory.
#include <cstddef>

#include "common/Export.h"

class DUVA_EXPORT IArchiveFile {
public:
    virtual ~IArchiveFile();

    // Reads up to `size` bytes; fewer only at the end of the file, 0 there. A failure of the
    // file throws CArchiveException (readFailed, or readWhileStoring on a file open for writing).
    virtual std::size_t read(void* buffer, std::size_t size) = 0;
    // Writes all `size` bytes or throws CArchiveException (writeFailed, or writeWhileLoading).
    virtual void write(const void* data, std::size_t size) = 0;
};
