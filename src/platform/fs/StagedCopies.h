#pragma once
// Copies written ahead of their turn. Each source is copied, with its data, attribute bits,
// permission bits and last-write time, into the staging folder of its target's root
// (StagingFolder.h); a batch of them, across any number of target folders, is made durable at
// once; and each is renamed into its target folder only when its turn comes, when that folder
// may have been made meanwhile. So a target under its name is always complete on disk, as with
// copyFile, while the flush is paid once per batch rather than once per file. A copy never taken
// is removed; after a crash, what is left is a staging folder in the root, which the next
// listing of the root removes.
//
// Used by one thread at a time (addAll runs helper threads of its own). Holds two descriptors
// per target root, none per copy.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/fs/Copy.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/StagingFolder.h"

namespace platform::fs {

class RootFolder;

class StagedCopies {
public:
    StagedCopies() = default;
    ~StagedCopies() = default;
    StagedCopies(const StagedCopies&) = delete;
    StagedCopies& operator=(const StagedCopies&) = delete;

    // One copy to write ahead: the source below `sourceRoot` (read through a link at its last
    // step, as copyFile does) for the target `targetRel` below `targetRoot`, whose folder need
    // not exist yet.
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
    // Puts the durable copy staged for `targetRel` below `targetRoot` into place, as copyFile
    // would with these options, when its source is still the one copied (`source` as read now:
    // the same file, size and last-write time) and the target's folder (which must be there) is
    // on the staging folder's file system. S_FALSE when there is no such copy: nothing was done
    // and the caller copies. Else what the rename gave; the staged copy is used up either way.
    HRESULT take(const RootFolder& targetRoot, std::u16string_view targetRel, const FileInfo& source,
                 const CopyOptions& options);
    // Removes every copy not taken; the staging folders stay for the next batch.
    void clear();
    // Removes every copy not taken and the staging folders (before the roots go).
    void close();
    // Whether a copy is staged for the target's full path.
    bool has(const std::u16string& targetPath) const { return copies_.count(targetPath) != 0; }
    std::size_t size() const { return copies_.size(); }
    std::uint64_t bytes() const { return bytes_; }

private:
    struct Stage {
        const RootFolder* root = nullptr;
        StagingFolder folder;
    };
    struct Copy {
        Stage* stage = nullptr;
        std::string file;   // its name in the staging folder
        FileInfo source;    // as copied
        bool durable = false;
    };
    // The staging folder of the root, made when first needed; nullptr when it cannot be made.
    Stage* stageOf(const RootFolder* root);
    void drop(Copy& copy);

    std::vector<std::unique_ptr<Stage>> stages_;
    std::unordered_map<std::u16string, Copy> copies_;
    std::uint64_t bytes_ = 0;
};

} // namespace platform::fs
