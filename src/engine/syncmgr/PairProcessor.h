#pragma once
// Carrying out a task's pairs: each pair's action through the data access, the conflict
// questions, backups into the restore point, one log line per pair, the task's counters and
// the progress messages of the run kind (normal run, previewed sync, restore, extract).
//
// The state it works on is the task operator's run state (one task of one run). Runs on the
// run's worker thread; only the stop flags are written from elsewhere.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/TaskContext.h"
#include "common/records/BackupInfo.h"
#include "engine/operators/TaskRunState.h"
#include "platform/error/HResult.h"

class CSyncNotifyQueue;

class CPairProcessor {
public:
    // `state` must outlive the processor. `runStop` is the run's own stop flag, seen as well:
    // the operator clears its flag when it starts listing.
    CPairProcessor(TaskRunState* state, const std::atomic<bool>* runStop);
    virtual ~CPairProcessor() = default;
    CPairProcessor(const CPairProcessor&) = delete;
    CPairProcessor& operator=(const CPairProcessor&) = delete;

    // Carries out the list and every child list, removing each pair once handled. 0, or
    // 0x800704C7 when stopped (the pairs not yet handled stay in the list), or the failure
    // that ended the data access's connection when it could not be made again (likewise).
    virtual HRESULT processPairList(SyncPairList& pairs, _DUVA_TASK_CONTEXT& context);
    // The same walk, marking every pair as not carried out.
    virtual HRESULT skipPairList(SyncPairList& pairs, _DUVA_TASK_CONTEXT& context);

    bool stopped() const { return state_->stop.load() != 0 || (runStop_ && runStop_->load()); }

protected:
    // One pair; failures are counted and logged, never returned.
    virtual HRESULT _processPair(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, _DUVA_BACKUP_INFO& backup);
    virtual HRESULT _skipPair(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context);

private:
    struct Marks {
        std::int32_t created = 0, deleted = 0, overwritten = 0, skipped = 0;
        bool any() const { return created || deleted || overwritten || skipped; }
    };

    // The data access's connection made again where a failure ended it (DataIO.h); its
    // failure when it could not be: the run goes no further.
    HRESULT resumeConnection();
    bool keepsRestorePoints(const _DUVA_TASK_CONTEXT& context) const;
    // Whether the pair is a file copy that is made without a question.
    bool copiesAhead(const _DUVA_SYNC_PAIR& pair, const _DUVA_TASK_CONTEXT& context) const;
    // Hands the copies among the pairs still to come (across folders), past the first
    // `planned`, to the data access to write ahead; returns how many copies that planned.
    std::size_t prepareCopies(const _DUVA_TASK_CONTEXT& context, std::size_t planned);
    bool askDelete(const _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context);
    bool askOverwrite(const _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context);
    void createItem(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, Marks& marks);
    void deleteItem(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, _DUVA_BACKUP_INFO& backup, Marks& marks);
    void overwriteItem(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, _DUVA_BACKUP_INFO& backup, Marks& marks);
    // Saves the target before it is deleted or overwritten; a failure is the pair's failure.
    HRESULT backupTarget(const _DUVA_SYNC_PAIR& pair, const _DUVA_TASK_CONTEXT& context, _DUVA_BACKUP_INFO& backup);
    void skip(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, Marks& marks);
    // A pair the user unticked in the preview: not carried out nor asked about, counted skipped.
    void leaveOut(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context);
    // processPairList, telling whether every pair of the list went (was deleted).
    HRESULT processList(SyncPairList& pairs, _DUVA_TASK_CONTEXT& context, bool& allGone);
    void logSuccess(const std::u16string& operation, const _DUVA_SYNC_PAIR& pair);
    void logFailure(HRESULT hr, const std::u16string& operation, const _DUVA_SYNC_PAIR& pair);
    // Counters, preview progress and the run kind's progress message.
    void report(const _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, const Marks& marks, bool carriedOut);
    void reportPreview(const _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, const Marks& marks);
    void postRowProgress(const _DUVA_TASK_CONTEXT& context, std::int32_t progress);
    // Posts the row's progress held back, if any.
    void flushRowProgress();

    TaskRunState* state_;
    const std::atomic<bool>* runStop_;
    CSyncNotifyQueue* queue_;
    // One call of a list walk: the outermost starts the row's progress afresh and, once done,
    // drops the copies written ahead and not used. A processing walk keeps its list on the
    // stack of lists being walked.
    class Walk {
    public:
        Walk(CPairProcessor& self, SyncPairList* list);
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        CPairProcessor& self_;
        bool pushed_ = false;
    };

    int depth_ = 0;   // of list walk calls
    // While a folder to delete is handled: the run kept something inside it.
    bool keptInside_ = false;
    // The lists being processed, outermost first: the front of each but the last is the folder
    // pair whose children are walked.
    std::vector<SyncPairList*> lists_;
    std::size_t prepared_ = 0;   // copies planned and not reached yet
    std::size_t planAt_ = 0;     // the next plan is made when prepared_ comes down to this
    unsigned plans_ = 0;         // made in this walk
    // The last progress posted to a row.
    struct RowShown {
        platform::window::WindowHandle row{};
        std::int32_t progress = -1;
        std::uint32_t items = 0;
    } lastRow_;
    // Row messages by time: up to kProgressBurst at once, then one more per kProgressInterval.
    static constexpr unsigned kProgressBurst = 16;
    static constexpr std::chrono::milliseconds kProgressInterval{50};
    unsigned credit_ = kProgressBurst;
    std::chrono::steady_clock::time_point creditSince_{};
    bool held_ = false;   // lastRow_ is not posted yet
};
