#pragma once
// The one failure an archive stream raises. Readers of old files catch it where a short file
// is allowed; writers let it end the write.
#include <cstdint>
#include <exception>
#include <string>

#include "common/Export.h"
#include "platform/error/HResult.h"

class DUVA_EXPORT CArchiveException : public std::exception {
public:
    enum class Cause {
        endOfFile,          // a number read past the end of the stream
        writeWhileLoading,  // a write to an archive opened for loading
        readWhileStoring,   // a read from an archive opened for storing
        readFailed,         // the file could not be read; osError() tells why
        writeFailed,        // the file could not be written, flushed, closed or committed
        invalidArgument,    // a value that the encoding cannot carry (a text with CR or LF)
        closed,             // the archive or file was already closed
    };

    explicit CArchiveException(Cause cause, std::uint32_t osError = 0);

    Cause cause() const noexcept { return cause_; }
    // The Win32 error number behind a read or write failure, 0 when there is none.
    std::uint32_t osError() const noexcept { return osError_; }
    // The failure as a result code: the system error as 0x8007xxxx, else E_INVALIDARG or E_FAIL.
    HRESULT hresult() const noexcept;
    const char* what() const noexcept override;

private:
    Cause cause_;
    std::uint32_t osError_;
    std::string what_;
};
