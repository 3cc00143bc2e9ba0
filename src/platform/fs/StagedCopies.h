#pragma once
// Copies written ahead of their turn. Each source is copied to a temp file beside its target
// (TempFile.h) with its data, attribute bits, permission bits and last-write time; a batch of
// them is made durable at once; and each one is renamed into place only when its turn comes.
// So a target under its name is always complete on disk, as with copyFile, while the flush is
// paid once per batch rather than once per file. A copy never taken is removed; after a crash,
// what is left are temp files, which the next listing of their folder removes.
//
// Used by one thread at a time (addAll runs helper threads of its own).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/fs/Copy.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/TempFile.h"

namespace platform::fs {

class RootFolder;

class StagedCopies {
public:
    StagedCopies() = default;
    ~StagedCopies() = default;
    StagedCopies(const StagedCopies&) = delete;
    StagedCopies& operator=(const StagedCopies&) = delete;

    // One copy to write ahead: the source below `sourceRoot` (read through a link at its last
    // step, as copyFile does) to a temp file in the folder of `targetRel` below `targetRoot`,
    // which must exist.
    struct Job {
        const RootFolder* sourceRoot = nullptr;
        std::u16string sourceRel;
        const RootFolder* targetRoot = nullptr;
        std::u16string targetRel;
    };
    // Writes the jobs' copies, up to `threads` at once; none is durable until the next
    // makeDurable. A copy that fails (or that the cancel word stops) is not staged and changes
    // nothing: it is simply made when its turn comes. A target staged already is left as it is.
    void addAll(const std::vector<Job>& jobs, const std::atomic<std::int32_t>* cancel, unsigned threads);
    // Makes every copy added since the last call durable in one flush of each file system they
    // are on; a copy that cannot be flushed is dropped.
    void makeDurable();
    // Puts the durable copy staged for the target's full path into place, as copyFile would
    // with these options, when its source is still the one copied (`source` as read now: the
    // same file, size and last-write time). S_FALSE when there is no such copy: nothing was
    // done and the caller copies. Else what the rename gave; the staged copy is used up either way.
    HRESULT take(const std::u16string& targetPath, const FileInfo& source, const CopyOptions& options);
    // Removes every copy not taken.
    void clear();
    // Whether a copy is staged for the target's full path.
    bool has(const std::u16string& targetPath) const { return copies_.count(targetPath) != 0; }
    std::size_t size() const { return copies_.size(); }
    std::uint64_t bytes() const { return bytes_; }

private:
    struct Copy {
        TempFile temp;
        std::u16string where;   // the target's folder
        std::string name;       // the target's native name
        FileInfo source;        // as copied
        std::uint64_t device = 0;   // of the target's folder
        bool durable = false;
    };

    std::unordered_map<std::u16string, Copy> copies_;
    std::uint64_t bytes_ = 0;
};

} // namespace platform::fs
