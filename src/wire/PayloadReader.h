#pragma once
// Reads the fields of a received payload in order. Every read is checked against the end of
// the payload: one that would run past it fails and leaves the position where it was.
#include <cstddef>
#include <cstdint>
#include <vector>

class CPayloadReader {
public:
    CPayloadReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit CPayloadReader(const std::vector<std::uint8_t>& payload) : CPayloadReader(payload.data(), payload.size()) {}

    bool readByte(std::uint8_t& value);
    bool readInt32(std::int32_t& value);
    bool readUInt32(std::uint32_t& value);
    bool readUInt64(std::uint64_t& value);
    // Points `bytes` at the next `count` bytes and moves past them.
    bool readBytes(std::size_t count, const std::uint8_t*& bytes);

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }

private:
    template <class U>
    bool readLittleEndian(U& value);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
