#pragma once
// A structured storage over one compound file. Its contents live in memory; Commit writes
// them to the file (temp file and rename). A storage opened without STGM_TRANSACTED also
// writes when its last reference goes.
#include <string>

#include "msgstore/core/ComObject.h"
#include "msgstore/msgfile/StorageNode.h"

namespace msgstore {

class StorageImpl final : public ComObject<mapi::IStorage> {
public:
    StorageImpl(std::string path, mapi::ULONG mode, std::uint32_t sectorSize, StorageNode root)
        : path_(std::move(path)), mode_(mode), sectorSize_(sectorSize), root_(std::move(root)) {}
    ~StorageImpl() override;

    HRESULT Commit(mapi::ULONG flags) override;
    HRESULT SetClass(const mapi::CLSID& clsid) override;

    StorageNode& root() { return root_; }
    // True for a storage read from an existing file (false for a new one).
    bool fromFile() const { return fromFile_; }
    void setFromFile() { fromFile_ = true; }

protected:
    bool supports(const mapi::IID& iid) const override { return iid == mapi::IID_IStorage; }

private:
    std::string path_;
    mapi::ULONG mode_;
    std::uint32_t sectorSize_;
    StorageNode root_;
    bool dirty_ = false;
    bool fromFile_ = false;
};

// The class id in the byte order of the file.
std::array<std::uint8_t, 16> clsidBytes(const mapi::CLSID& clsid);

} // namespace msgstore
