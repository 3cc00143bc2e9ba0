/*
 * Counts the bytes written and starts their write-out in stretches, keeping waited_ <= started_ <=
 * written_.
 */
#include "platform/fs/WriteBehind.h"

#include <fcntl.h>

namespace platform::fs {

void WriteBehind::wrote(std::uint64_t bytes) {
    written_ += bytes;
    if (written_ - started_ < step_) return;
    // Failures here change nothing: the flush reports what could not be written.
    ::sync_file_range(fd_, static_cast<off64_t>(started_), static_cast<off64_t>(written_ - started_),
                      SYNC_FILE_RANGE_WRITE);
    started_ = written_;
    // With a step of 8 MiB and waited_ at 0, reaching 16 MiB waits for the range 0 to 8 and leaves
    // the newest step under way.
    if (started_ >= waited_ + 2 * step_) {
        const std::uint64_t upto = started_ - step_;
        ::sync_file_range(fd_, static_cast<off64_t>(waited_), static_cast<off64_t>(upto - waited_),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        waited_ = upto;
    }
}

void WriteBehind::finish() {
    // written_ includes the starting offset, so this tests the file's length.
    if (written_ < step_) return;
    if (written_ > started_)
        ::sync_file_range(fd_, static_cast<off64_t>(started_), static_cast<off64_t>(written_ - started_),
                          SYNC_FILE_RANGE_WRITE);
    started_ = written_;
}

} // namespace platform::fs
