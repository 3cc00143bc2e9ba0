/*
 * Integers are put together byte by byte, lowest first, so the result depends neither on the
 * machine's byte order nor on the alignment of the payload.
 */
#include "wire/PayloadReader.h"

template <class U>
bool CPayloadReader::readLittleEndian(U& value) {
    if (remaining() < sizeof(U)) return false;
    U v = 0;
    // The bytes 01 02 00 00 give 0x0201, which is 513.
    for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>(v | static_cast<U>(data_[pos_ + i]) << (8 * i));
    pos_ += sizeof(U);
    value = v;
    return true;
}

bool CPayloadReader::readByte(std::uint8_t& value) { return readLittleEndian(value); }

bool CPayloadReader::readInt32(std::int32_t& value) {
    std::uint32_t v = 0;
    if (!readLittleEndian(v)) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

bool CPayloadReader::readUInt32(std::uint32_t& value) { return readLittleEndian(value); }

bool CPayloadReader::readUInt64(std::uint64_t& value) { return readLittleEndian(value); }

bool CPayloadReader::readBytes(std::size_t count, const std::uint8_t*& bytes) {
    if (remaining() < count) return false;
    // Nothing is copied: the pointer is good only while the payload's buffer lives unchanged.
    bytes = data_ + pos_;
    pos_ += count;
    return true;
}
