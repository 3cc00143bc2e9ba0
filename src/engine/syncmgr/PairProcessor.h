#pragma once
// Carrying out a task's pairs: each pair's action through the data access, the conflict
// questions, backups into the restore point, one log line per pair, the task's counters and
// the progress messages of the run kind (normal run, previewed sync, restore, extract).
//
// The state it works on belongs to the task operator (one task of one run); the operator
// hands it over by reference. Runs on the run's worker thread; only the operator's stop flag
// is written from elsewhere.
#include <atomic>
#include <cstdint>
#include <string>

#include "common/records/TaskContext.h"
#include "common/records/BackupInfo.h"
#include "platform/error/HResult.h"

class CDataIO;
class CInterface;
class CRestorePoint;
class CSyncLog;
class CSyncNotifyQueue;

struct PairRunState {
    CDataIO* data;
    const std::atomic<std::int32_t>& stop;
    std::int32_t& copyRename;
    std::int32_t& askBeforeDelete;
    std::int32_t& askBeforeOverwrite;
    std::int32_t& overwriteAll;
    std::int32_t& deleteAll;
    std::int32_t& restoreMode;
    std::int32_t& extractMode;
    std::int32_t& previewMode;
    CInterface*& previewWindow;
    CInterface*& restoreWindow;
    CInterface*& extractWindow;
    const std::u16string& successLabel;
    const std::u16string& failedLabel;
    const std::u16string& createItemLabel;
    const std::u16string& createFolderLabel;
    const std::u16string& deleteItemLabel;
    const std::u16string& deleteFolderLabel;
    const std::u16string& overwriteLabel;
    CSyncLog* log;
    CRestorePoint* restorePoint;
    CInterface* mainWindow;
    // The run's own stop flag, seen as well: the operator clears its flag when it starts listing.
    const std::atomic<bool>* runStop = nullptr;
};

class CPairProcessor {
public:
    explicit CPairProcessor(const PairRunState& state);
    virtual ~CPairProcessor() = default;
    CPairProcessor(const CPairProcessor&) = delete;
    CPairProcessor& operator=(const CPairProcessor&) = delete;

    // Carries out the list and every child list, removing each pair once handled. 0, or
    // 0x800704C7 when stopped (the pairs not yet handled stay in the list).
    virtual HRESULT processPairList(SyncPairList& pairs, _DUVA_TASK_CONTEXT& context);
    // The same walk, marking every pair as not carried out.
    virtual HRESULT skipPairList(SyncPairList& pairs, _DUVA_TASK_CONTEXT& context);

    // Where questions and progress go. Each mode names its window.
    void setPreviewMode(CInterface* previewWindow);
    void setRestoreMode(CInterface* restoreWindow);
    void setExtractMode(CInterface* extractWindow);
    bool stopped() const { return state_.stop.load() != 0 || (state_.runStop && state_.runStop->load()); }

protected:
    // One pair; failures are counted and logged, never returned.
    virtual HRESULT _processPair(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, _DUVA_BACKUP_INFO& backup);
    virtual HRESULT _skipPair(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context);

private:
    struct Marks {
        std::int32_t created = 0, deleted = 0, overwritten = 0, skipped = 0;
        bool any() const { return created || deleted || overwritten || skipped; }
    };

    bool keepsRestorePoints(const _DUVA_TASK_CONTEXT& context) const;
    bool askDelete(const _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context);
    bool askOverwrite(const _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context);
    void createItem(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, Marks& marks);
    void deleteItem(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, _DUVA_BACKUP_INFO& backup, Marks& marks);
    void overwriteItem(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, _DUVA_BACKUP_INFO& backup, Marks& marks);
    // Saves the target before it is deleted or overwritten; a failure is the pair's failure.
    HRESULT backupTarget(const _DUVA_SYNC_PAIR& pair, const _DUVA_TASK_CONTEXT& context, _DUVA_BACKUP_INFO& backup);
    void skip(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, Marks& marks);
    void logSuccess(const std::u16string& operation, const _DUVA_SYNC_PAIR& pair);
    void logFailure(HRESULT hr, const std::u16string& operation, const _DUVA_SYNC_PAIR& pair);
    // Counters, preview progress and the run kind's progress message.
    void report(const _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, const Marks& marks, bool carriedOut);
    void reportPreview(const _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, const Marks& marks);
    void postRowProgress(const _DUVA_TASK_CONTEXT& context, std::int32_t progress);

    PairRunState state_;
    CSyncNotifyQueue* queue_;
};
