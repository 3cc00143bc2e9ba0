/*
 * Holds the tree in memory and writes it out whole, on Commit or, for a changed storage that is
 * not transacted, on destruction.
 */
#include "msgstore/msgfile/StorageImpl.h"

#include "msgstore/core/NameMap.h"
#include "msgstore/msgfile/CompoundFile.h"

namespace msgstore {

using namespace mapi;

std::array<std::uint8_t, 16> clsidBytes(const CLSID& c) { return guidBytes(c); }

StorageImpl::~StorageImpl() {
    if (!(mode_ & STGM_TRANSACTED) && dirty_) writeCompoundFile(path_, root_, sectorSize_);
}

HRESULT StorageImpl::Commit(ULONG /*flags*/) {
    if ((mode_ & (STGM_WRITE | STGM_READWRITE)) == 0) return STG_E_ACCESSDENIED;
    HRESULT hr = writeCompoundFile(path_, root_, sectorSize_);
    // A failed write leaves dirty_ as it was, so the destructor can still try again.
    if (SUCCEEDED(hr)) dirty_ = false;
    return hr;
}

HRESULT StorageImpl::SetClass(const CLSID& clsid) {
    root_.clsid = clsidBytes(clsid);
    dirty_ = true;
    return S_OK;
}

} // namespace msgstore
