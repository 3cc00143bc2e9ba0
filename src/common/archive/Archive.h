#pragma once
// A buffered archive stream over an archive file, either storing or loading. Numbers are
// written little-endian in their exact sizes, with no tags, lengths or versions.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/Export.h"
#include "common/archive/ArchiveException.h"
#include "common/archive/IArchiveFile.h"

class DUVA_EXPORT CArchive {
public:
    enum Mode { store = 0, load = 1 };
    static constexpr std::size_t kDefaultBufferSize = 4096;

    // The file must outlive the archive. The archive does not close the file.
    CArchive(IArchiveFile& file, Mode mode, std::size_t bufferSize = kDefaultBufferSize);
    // An archive destroyed without Close() drops what it still buffers: a write that was
    // interrupted by a failure must not look complete.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return mode_ == load; }
    bool IsStoring() const { return mode_ == store; }

    // Reads up to `size` bytes; fewer only at the end of the stream, which is no failure here.
    std::size_t Read(void* buffer, std::size_t size);
    void Write(const void* data, std::size_t size);
    // Storing: hands the buffered bytes to the file. Loading: nothing to do.
    void Flush();
    // Storing: flushes. Afterwards every use throws `closed`; a second Close does nothing.
    void Close();

    CArchive& operator<<(std::int8_t v) { return put(static_cast<std::uint8_t>(v)); }
    CArchive& operator<<(std::uint8_t v) { return put(v); }
    CArchive& operator<<(std::int16_t v) { return put(static_cast<std::uint16_t>(v)); }
    CArchive& operator<<(std::uint16_t v) { return put(v); }
    CArchive& operator<<(std::int32_t v) { return put(static_cast<std::uint32_t>(v)); }
    CArchive& operator<<(std::uint32_t v) { return put(v); }
    CArchive& operator<<(std::int64_t v) { return put(static_cast<std::uint64_t>(v)); }
    CArchive& operator<<(std::uint64_t v) { return put(v); }
    // No silent widening of a flag or a character to some other size.
    CArchive& operator<<(bool) = delete;
    CArchive& operator<<(char) = delete;

    CArchive& operator>>(std::int8_t& v) { v = static_cast<std::int8_t>(get<std::uint8_t>()); return *this; }
    CArchive& operator>>(std::uint8_t& v) { v = get<std::uint8_t>(); return *this; }
    CArchive& operator>>(std::int16_t& v) { v = static_cast<std::int16_t>(get<std::uint16_t>()); return *this; }
    CArchive& operator>>(std::uint16_t& v) { v = get<std::uint16_t>(); return *this; }
    CArchive& operator>>(std::int32_t& v) { v = static_cast<std::int32_t>(get<std::uint32_t>()); return *this; }
    CArchive& operator>>(std::uint32_t& v) { v = get<std::uint32_t>(); return *this; }
    CArchive& operator>>(std::int64_t& v) { v = static_cast<std::int64_t>(get<std::uint64_t>()); return *this; }
    CArchive& operator>>(std::uint64_t& v) { v = get<std::uint64_t>(); return *this; }
    CArchive& operator>>(bool&) = delete;
    CArchive& operator>>(char&) = delete;

private:
    template <class U>
    CArchive& put(U v) {
        std::uint8_t bytes[sizeof(U)];
        for (std::size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
        Write(bytes, sizeof bytes);
        return *this;
    }
    template <class U>
    U get() {
        std::uint8_t bytes[sizeof(U)];
        ReadExact(bytes, sizeof bytes);
        U v = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>(v | (static_cast<U>(bytes[i]) << (8 * i)));
        return v;
    }
    // Reads exactly `size` bytes or throws endOfFile.
    void ReadExact(void* buffer, std::size_t size);
    void flushBuffer();
    void checkOpen() const;

    IArchiveFile* file_;
    Mode mode_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;  // loading: next unread byte; storing: bytes buffered
    std::size_t end_ = 0;  // loading: bytes in the buffer
    bool atEnd_ = false;   // loading: the file reported its end
};
