/*
 * Copies bytes out of the held value and moves a position that may lie beyond its end.
 */
#include "msgstore/core/PropStream.h"

#include <cstring>

namespace msgstore {

HRESULT PropStream::Read(void* pv, mapi::ULONG cb, mapi::ULONG* read) {
    if (!pv && cb) return mapi::STG_E_INVALIDPARAMETER;
    // At or past the end this is 0, and the call still returns S_OK; only `*read` reveals a short
    // read.
    std::size_t n = pos_ < data_.size() ? std::min<std::size_t>(cb, data_.size() - pos_) : 0;
    if (n) std::memcpy(pv, data_.data() + pos_, n);
    pos_ += n;
    if (read) *read = static_cast<mapi::ULONG>(n);
    return S_OK;
}

// With 10 bytes, moving -4 from the end gives position 6. A refused move leaves the position
// unchanged.
HRESULT PropStream::Seek(std::int64_t move, mapi::ULONG origin, std::uint64_t* newPosition) {
    std::int64_t base = origin == mapi::STREAM_SEEK_SET   ? 0
                        : origin == mapi::STREAM_SEEK_CUR ? static_cast<std::int64_t>(pos_)
                        : origin == mapi::STREAM_SEEK_END ? static_cast<std::int64_t>(data_.size())
                                                          : -1;
    if (base < 0) return mapi::STG_E_INVALIDFLAG;
    std::int64_t target = base + move;
    if (target < 0) return mapi::STG_E_INVALIDPARAMETER;
    pos_ = static_cast<std::size_t>(target);
    if (newPosition) *newPosition = pos_;
    return S_OK;
}

} // namespace msgstore
