#pragma once
// Copies written ahead of their turn. Each source is copied, with its data, attribute bits,
// permissions and last-write time (as copyFile copies them), into the staging folder of its
// target's root (StagingFolder.h); a batch of them, across any number of target folders, is
// made durable at once; and each is renamed into its target folder only when its turn comes,
// when that folder may have been made meanwhile. So a target under its name is always complete
// on disk, as with copyFile, while the flush is paid once per batch rather than once per file.
// A copy never taken is removed; after a crash, what is left is a staging folder in the root,
// which the next listing of the root that tidies removes.
//
// Used by one thread at a time (a batch is written on threads of its own while the caller goes
// on with the copies before it). Holds two descriptors per target root and two per writing
// thread, none per copy.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/fs/Copy.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/StagingFolder.h"

namespace platform::fs {

class RootFolder;

class StagedCopies {
public:
    StagedCopies() = default;
    ~StagedCopies() { close(); }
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
        // Where set, the data comes from here, not from a source below a root: it writes the
        // whole body through the open file and says whether it did. Such a copy has no source
        // to look at again when it is taken; it gets the permissions of the file it replaces,
        // else what its folder gives (Permissions.h: likeFolderOf), just before its rename.
        // Jobs that fill are written in order when the batch has one thread.
        std::function<bool(int out)> fill;
    };
    // Starts writing the jobs' copies on `threads` threads of their own and returns; the batch
    // is then made durable there in one flush of each file system it is on. A batch still being
    // written is finished first. The copies are ready for take when their turn comes (take
    // waits for the batch). A copy that fails (or that the cancel word stops) is not staged and
    // changes nothing: it is simply made when its turn comes. A target staged already is left
    // as it is.
    void addAll(std::vector<Job> jobs, const std::atomic<std::int32_t>* cancel, unsigned threads);
    // Puts the durable copy staged for `targetRel` below `targetRoot` into place, as copyFile
    // would with these options, when its source is still the one copied (`source` as read now:
    // the same file, size, last-write and change time; a copy whose source changed while it was
    // written was never staged; a filled copy has no source to compare) and the target's folder (made here when missing, its folders
    // as createPath makes them after `like`, or as
    // createPathLikeParents makes them without) is on the staging folder's file system. `accept` sees what stands at the target (nullptr:
    // nothing) and may refuse it (false: E_FAIL); it is asked first whether an empty place will
    // do, and when one was not empty, again about what stands there. S_FALSE when there is no
    // such copy: nothing was done and the caller copies. Else what the folder and the rename
    // gave; the staged copy is used up either way.
    HRESULT take(const RootFolder& targetRoot, std::u16string_view targetRel, const FileInfo& source,
                 const CopyOptions& options, const std::function<bool(const FileInfo* there)>& accept,
                 const FolderLike& like);
    // Stops a batch being written and removes every copy not taken; the staging folders stay.
    void clear();
    // Removes every copy not taken and the staging folders (before the roots go).
    void close();
    // Whether a copy is staged (or being written) for the target's full path.
    bool has(const std::u16string& targetPath) const {
        return copies_.count(targetPath) != 0 || (batch_ && batch_->index.count(targetPath) != 0);
    }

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
        bool filled = false;   // by its job's fill
    };
    // A batch being written: its jobs, the copies (each written by one thread), which target
    // is where, and the thread that writes them with its helpers and then flushes them.
    struct Slot {
        std::size_t job = 0;   // index into the batch's jobs
        std::u16string targetPath;
        Copy copy;
        bool done = false;
    };
    struct Batch {
        std::vector<Job> jobs;
        std::vector<Slot> items;
        std::unordered_map<std::u16string, std::size_t> index;
        const std::atomic<std::int32_t>* cancel = nullptr;
        std::atomic<bool> stop{false};
        std::atomic<std::size_t> next{0};
        unsigned threads = 1;
        unsigned lanes = 0;   // the first of the batch's lanes in the staging folders
        std::vector<std::pair<const Stage*, bool>> flushed;   // stage, flushed
        std::thread writer;
    };

    // The staging folder of the root, made when first needed; nullptr when it cannot be made.
    Stage* stageOf(const RootFolder* root);
    void drop(Copy& copy);
    // Writes and flushes the batch (on its writer thread).
    static void write(Batch& batch);
    static void writeSome(Batch& batch, unsigned lane);
    // Waits for the batch being written and takes its durable copies in.
    void finish();

    std::vector<std::unique_ptr<Stage>> stages_;
    std::unordered_map<std::u16string, Copy> copies_;
    std::unique_ptr<Batch> batch_;
    unsigned batches_ = 0;   // begun, for the lanes: one batch's renames and the next's writes apart
    std::uint32_t umask_ = 077;   // read as the last batch was taken in, for filled copies
};

} // namespace platform::fs
