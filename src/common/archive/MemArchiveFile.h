#pragma once
// An archive file in memory, for building or parsing a stream without touching the disk.
#include <cstdint>
#include <vector>

#include "common/Export.h"
#include "common/archive/IArchiveFile.h"

class DUVA_EXPORT CMemArchiveFile : public IArchiveFile {
public:
    CMemArchiveFile() = default;
    explicit CMemArchiveFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::size_t read(void* buffer, std::size_t size) override;
    void write(const void* data, std::size_t size) override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t readPos_ = 0;
};
