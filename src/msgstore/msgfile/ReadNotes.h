#pragma once
// What reading a message file noticed: warnings about parts that were skipped, and for a file
// that was refused, what was wrong. The notes of the last read stay with the thread that read,
// so the caller of the service can ask for them after the call.
#include <string>
#include <vector>

namespace msgstore {

struct ReadNotes {
    std::vector<std::string> warnings;
    std::string error;

    void warn(std::string text) {
        if (warnings.size() < kMaxWarnings) warnings.push_back(std::move(text));
    }
    // Records why the file is refused; returns false for the caller to pass on.
    bool fail(std::string text) {
        if (error.empty()) error = std::move(text);
        return false;
    }
    void clear() {
        warnings.clear();
        error.clear();
    }

    static constexpr std::size_t kMaxWarnings = 100;
};

// The notes of the last message file read on this thread.
ReadNotes& lastReadNotes();

} // namespace msgstore
