#pragma once
// Writes a file through a temp file in the same folder that replaces the target by a rename
// only when commit() succeeds. A failed or abandoned write leaves the old file as it was and
// removes the temp file.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Export.h"
#include "common/archive/IArchiveFile.h"
#include "platform/error/HResult.h"

class DUVA_EXPORT CAtomicArchiveFile : public IArchiveFile {
public:
    CAtomicArchiveFile() = default;
    // Abandons a write that was not committed.
    ~CAtomicArchiveFile() override;
    CAtomicArchiveFile(const CAtomicArchiveFile&) = delete;
    CAtomicArchiveFile& operator=(const CAtomicArchiveFile&) = delete;

    // Creates the temp file beside `target` with `mode` (less the umask), the mode the file
    // keeps. The system error as 0x8007xxxx on failure.
    HRESULT open(std::u16string_view target, unsigned mode = 0666);
    bool isOpen() const { return fd_ >= 0; }

    // Throws readWhileStoring: the file is for writing only.
    std::size_t read(void* buffer, std::size_t size) override;
    void write(const void* data, std::size_t size) override;

    // Syncs and closes the temp file and renames it over the target. On any failure, or after
    // an earlier write failed, throws CArchiveException (writeFailed) with the target untouched
    // and the temp file removed.
    void commit();
    // Drops the temp file; the target stays as it was.
    void abandon() noexcept;

private:
    [[noreturn]] void fail(std::uint32_t win32);

    int fd_ = -1;
    std::string target_;  // UTF-8
    std::string temp_;    // UTF-8
    std::uint32_t writeError_ = 0;  // the first failed write, which makes commit() fail
};
