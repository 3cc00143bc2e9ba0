/*
 * Turns the cause of an archive failure and its system error number into a message, built once in
 * the constructor, and a result code.
 */
#include "common/archive/ArchiveException.h"

namespace {

const char* causeText(CArchiveException::Cause cause) {
    using C = CArchiveException::Cause;
    switch (cause) {
    case C::endOfFile: return "archive: read past the end of the stream";
    case C::writeWhileLoading: return "archive: write to an archive opened for loading";
    case C::readWhileStoring: return "archive: read from an archive opened for storing";
    case C::readFailed: return "archive: read failed";
    case C::writeFailed: return "archive: write failed";
    case C::invalidArgument: return "archive: value cannot be stored";
    case C::closed: return "archive: already closed";
    }
    // Every enumerator returns above; only a value outside the enum gets here.
    return "archive: failure";
}

} // namespace

CArchiveException::CArchiveException(Cause cause, std::uint32_t osError)
    : cause_(cause), osError_(osError), what_(causeText(cause)) {
    if (osError_ != 0) what_ += " (error " + std::to_string(osError_) + ")";
}

HRESULT CArchiveException::hresult() const noexcept {
    // The system error goes before the cause: writeFailed with error 112 gives 0x80070070, not
    // E_FAIL.
    if (osError_ != 0) return hresultFromWin32(osError_);
    return cause_ == Cause::invalidArgument ? E_INVALIDARG : E_FAIL;
}

// The pointer is valid only while this exception object lives.
const char* CArchiveException::what() const noexcept { return what_.c_str(); }
