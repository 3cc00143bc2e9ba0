/*
 * Reads advance their own position while writes append at the end, so written bytes can be read
 * back in order.
 */
#include "common/archive/MemArchiveFile.h"

#include <algorithm>
#include <cstring>

std::size_t CMemArchiveFile::read(void* buffer, std::size_t size) {
    std::size_t n = std::min(size, bytes_.size() - readPos_);
    // At the end `n` is 0.
    if (n != 0) std::memcpy(buffer, bytes_.data() + readPos_, n);
    readPos_ += n;
    return n;
}

void CMemArchiveFile::write(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}
