#pragma once
// A file on disk under an archive, read or written in place. Files the product keeps are
// written through CAtomicArchiveFile instead, so that a failed write never leaves half a file.
#include <string>
#include <string_view>

#include "common/Export.h"
#include "common/archive/IArchiveFile.h"
#include "platform/error/HResult.h"

class DUVA_EXPORT CArchiveFile : public IArchiveFile {
public:
    CArchiveFile() = default;
    // Closes quietly; call close() to learn whether the last bytes reached the file.
    ~CArchiveFile() override;
    CArchiveFile(const CArchiveFile&) = delete;
    CArchiveFile& operator=(const CArchiveFile&) = delete;

    // Opens an existing file for reading. The system error as 0x8007xxxx on failure.
    HRESULT openRead(std::u16string_view path);
    // Opens a file for writing in place, created or emptied (devices, streams that cannot be
    // replaced by a rename).
    HRESULT openWrite(std::u16string_view path);
    bool isOpen() const { return fd_ >= 0; }

    std::size_t read(void* buffer, std::size_t size) override;
    void write(const void* data, std::size_t size) override;
    // Closes the file; throws CArchiveException (writeFailed) when the system reports that
    // written data was lost. Closing a closed file does nothing.
    void close();

private:
    int fd_ = -1;
    bool writing_ = false;
};
