#pragma once
// Hands a file's data to the disk while the file is still being written, so that its flush,
// when it comes, finds little left to write, and the disk works while the data still arrives.
// Every `step` bytes the range just written starts on its way to the disk, and the writer waits
// for the range two steps back: a long file never holds more than a few steps of dirty pages.
// Nothing here makes data durable: that is still the flush's (fdatasync, syncfs).
#include <cstdint>

namespace platform::fs {

class WriteBehind {
public:
    static constexpr std::uint64_t kStep = 8u << 20;

    // The file written at its end through `fd`, from `offset` on.
    explicit WriteBehind(int fd, std::uint64_t offset = 0, std::uint64_t step = kStep)
        : fd_(fd), started_(offset), waited_(offset), written_(offset), step_(step) {}

    // After `bytes` more were written at the end.
    void wrote(std::uint64_t bytes);
    // Starts the rest on its way (without waiting) after the last write, for a file of at
    // least a step: the many pieces of small files go to the disk better with their flush.
    void finish();

private:
    int fd_;
    std::uint64_t started_;   // written up to here is on its way
    std::uint64_t waited_;    // and up to here on the disk
    std::uint64_t written_;
    std::uint64_t step_;
};

} // namespace platform::fs
