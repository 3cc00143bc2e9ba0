#pragma once
// A read-only stream over one property value (OpenProperty with IID_IStream).
#include "msgstore/core/ComObject.h"
#include "msgstore/core/PropValue.h"

namespace msgstore {

class PropStream final : public ComObject<mapi::IStream> {
public:
    explicit PropStream(Bytes data) : data_(std::move(data)) {}

    HRESULT Read(void* pv, mapi::ULONG cb, mapi::ULONG* read) override;
    HRESULT Seek(std::int64_t move, mapi::ULONG origin, std::uint64_t* newPosition) override;

protected:
    bool supports(const mapi::IID& iid) const override { return iid == mapi::IID_IStream; }

private:
    Bytes data_;
    std::size_t pos_ = 0;
};

} // namespace msgstore
