/*
 * Moves bytes between a caller and an IArchiveFile through one buffer. Loading refills it once
 * pos_ has caught up with end_; storing collects bytes until the next piece does not fit. Close
 * clears file_, which is what checkOpen tests.
 */
#include "common/archive/Archive.h"

#include <algorithm>
#include <cstring>

using Cause = CArchiveException::Cause;

// The minimum of 16 bytes leaves room for the widest number, 8 bytes, even when a size of 0 is
// asked for.
CArchive::CArchive(IArchiveFile& file, Mode mode, std::size_t bufferSize)
    : file_(&file), mode_(mode), buffer_(std::max<std::size_t>(bufferSize, 16)) {}

CArchive::~CArchive() = default;

void CArchive::checkOpen() const {
    if (!file_) throw CArchiveException(Cause::closed);
}

std::size_t CArchive::Read(void* buffer, std::size_t size) {
    checkOpen();
    if (mode_ != load) throw CArchiveException(Cause::readWhileStoring);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        if (pos_ == end_) {
            if (atEnd_) break;
            pos_ = end_ = 0;
            if (size - done >= buffer_.size()) {
                // Large reads go straight to the caller.
                std::size_t n = file_->read(out + done, size - done);
                // A short count is taken as the end of the file, so an IArchiveFile may return
                // fewer bytes than asked only there.
                if (n < size - done) atEnd_ = true;
                done += n;
                continue;
            }
            end_ = file_->read(buffer_.data(), buffer_.size());
            if (end_ < buffer_.size()) atEnd_ = true;
            if (end_ == 0) break;
        }
        std::size_t n = std::min(size - done, end_ - pos_);
        std::memcpy(out + done, buffer_.data() + pos_, n);
        pos_ += n;
        done += n;
    }
    return done;
}

void CArchive::ReadExact(void* buffer, std::size_t size) {
    if (Read(buffer, size) != size) throw CArchiveException(Cause::endOfFile);
}

void CArchive::Write(const void* data, std::size_t size) {
    checkOpen();
    if (mode_ != store) throw CArchiveException(Cause::writeWhileLoading);
    // Flushing first keeps the bytes in order. With a buffer of 4096 holding 4000, a write of 200
    // sends the 4000 and buffers the 200; a write of 5000 sends the 4000, then goes to the file
    // directly.
    if (pos_ + size > buffer_.size()) flushBuffer();
    if (size >= buffer_.size()) {
        file_->write(data, size);
        return;
    }
    std::memcpy(buffer_.data() + pos_, data, size);
    pos_ += size;
}

void CArchive::flushBuffer() {
    if (pos_ == 0) return;
    std::size_t n = pos_;
    // Emptied first: after a failure the bytes are gone, never written twice.
    pos_ = 0;
    file_->write(buffer_.data(), n);
}

void CArchive::Flush() {
    checkOpen();
    if (mode_ == store) flushBuffer();
}

void CArchive::Close() {
    if (!file_) return;
    if (mode_ == store) {
        // Closed even when the last write fails: the stream cannot be mended afterwards.
        std::size_t n = pos_;
        IArchiveFile* file = file_;
        pos_ = 0;
        file_ = nullptr;
        if (n != 0) file->write(buffer_.data(), n);
        return;
    }
    file_ = nullptr;
}
