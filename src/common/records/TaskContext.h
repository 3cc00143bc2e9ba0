#pragma once
// One task of one run: a copy of its record, both item lists, the pair tree and the counters.
#include <cstdint>
#include <memory>

#include "common/records/SyncItem.h"
#include "common/records/SyncPair.h"
#include "common/records/TaskData.h"

// The run's counters for one task. An operation is a file or message that is copied, deleted or
// overwritten, or a folder that is created or deleted: what a preview lists and a run may carry
// out or ask about. Every operation ends counted once: done, skipped or failed.
struct _DUVA_TASK_COUNTERS {
    // Planned while pairing.
    std::uint32_t plannedCreates = 0;          // file pairs of action 5
    std::uint32_t plannedDeletes = 0;          // file pairs of actions 6 and 7
    std::uint32_t plannedFolderCreates = 0;    // folder pairs of action 5
    std::uint32_t plannedFolderDeletes = 0;    // folder pairs of actions 6 and 7
    std::uint32_t plannedOverwrites = 0;       // file pairs of actions 8 and 10
    std::uint32_t plannedClashes = 0;          // pairs of action 4 (a file against a folder): they fail
    std::uint32_t nothingToDo = 0;             // pairs of actions 0 to 3 and 9
    std::uint32_t deleteQuestionsLeft = 0;     // action 7 pairs not yet asked about
    std::uint32_t overwriteQuestionsLeft = 0;  // action 10 pairs not yet asked about
    // Counted while carrying out.
    std::uint32_t failed = 0;                  // operations that were tried and failed
    std::uint32_t created = 0;                 // files
    std::uint32_t deleted = 0;                 // files
    std::uint32_t foldersCreated = 0;
    std::uint32_t foldersDeleted = 0;
    std::uint32_t overwritten = 0;
    std::uint32_t skipped = 0;                 // operations not carried out, those left out included
    std::uint32_t leftOut = 0;                 // operations unticked in the preview (in skipped too)
    std::uint32_t linksSkipped = 0;            // links to folders left alone (counted apart: no operation)
    std::uint32_t plannedTotal = 0;            // every planned operation, files and folders
    std::uint32_t done = 0;                    // skipped + failed + created + deleted + overwritten + folders
    std::uint64_t bytesToCopy = 0;             // source files of actions 5, 8 and 10
    std::uint64_t bytesCopied = 0;
    std::uint64_t bytesToReplace1 = 0;         // Folder 1 files that 6, 7, 8 and 10 delete or overwrite
    std::uint64_t bytesToReplace2 = 0;         // the same for Folder 2

    // What the run has handled of the operations it was left to carry out.
    std::uint32_t doneSelected() const { return done - leftOut; }

    friend bool operator==(const _DUVA_TASK_COUNTERS&, const _DUVA_TASK_COUNTERS&) = default;
};

struct _DUVA_TASK_CONTEXT {
    // Whatever holds the task's named mutex while the run owns it; dropping it releases the lock.
    std::shared_ptr<void> taskLock;
    _DUVA_TASK_DATA task;          // copied when the run starts
    SyncItemList items1;           // Folder 1 as listed; freed once the pairs are built
    SyncItemList items2;           // Folder 2 as listed
    SyncPairList pairs;
    _DUVA_TASK_COUNTERS counters;
};
