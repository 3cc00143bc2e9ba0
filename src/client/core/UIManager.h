#pragma once
// The main window's way to the engine and the task store: it owns both for the window's life,
// converts task entries to and from the engine's records, runs the task dialog for Add and Edit
// and stores the result, removes tasks everywhere, and starts runs over the entry list. Window
// thread only; it holds no entry between calls.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/UiTaskRecords.h"
#include "common/records/TaskData.h"
#include "engine/syncmgr/SyncManager.h"
#include "platform/error/HResult.h"

class CInterface;
class CSyncTaskManager;
class IDialogFactory;
class ISchedulerNotifier;
class ITaskRow;

// What the constructor throws when the engine or the store cannot be made; what() is
// "New CSyncEngine Failed!" or "New CSyncTaskManager Failed!".
class CUIManagerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// collectTaskNames modes.
enum : std::int32_t { COLLECT_ALL_NAMES = 1, COLLECT_ALL_BUT_ONE = 2 };

struct UIManagerSeams {
    SyncManagerSeams sync;
    // Who tells the scheduler that the schedule changed; null: the scheduler's window.
    ISchedulerNotifier* notifier = nullptr;
    // The current time (seconds since 1970); empty: the clock.
    std::function<std::int64_t()> now;
};

class CUIManager {
public:
    explicit CUIManager(IDialogFactory& dialogs, UIManagerSeams seams = {});
    // Uninitialises the engine before the store is emptied.
    ~CUIManager();
    CUIManager(const CUIManager&) = delete;
    CUIManager& operator=(const CUIManager&) = delete;

    // The engine with the main window's interface, then the store; the first failure is
    // returned and the store is not initialised after an engine failure.
    HRESULT initializeInterface(CInterface* mainWindow);
    // Appends one entry per stored task, in the store's order (by task number). 1 when the
    // store found no task file: the list stays as it was.
    HRESULT loadAllTasks(std::vector<_UI_TASK_ENTRY>& entries);
    // The entry Add starts from: "Task<counter>" and the counter's number, or "DefaultName"
    // and 0 when the counter cannot be read.
    HRESULT newTaskEntry(_UI_TASK_ENTRY& entry);
    // Fills the task-name list: every entry's name (COLLECT_ALL_NAMES), every name but the one
    // at `skipped` (COLLECT_ALL_BUT_ONE); other modes leave it empty.
    HRESULT collectTaskNames(const std::vector<_UI_TASK_ENTRY>& entries, std::int32_t mode, std::size_t skipped);
    // Runs the task dialog for a new task and stores it, its modification time the moment it
    // is stored. E_FAIL when cancelled; a store failure is returned with the entry as it was.
    HRESULT addTask(_UI_TASK_ENTRY& entry);
    // Runs the task dialog on the entry at `index` and stores the change; 1 when cancelled.
    // A store failure is returned and leaves the entry, the task file, the schedule and the
    // restore points as they were. On success the row shows the entry.
    HRESULT editTask(std::vector<_UI_TASK_ENTRY>& entries, std::size_t index, ITaskRow* row);
    // Sets the entry's modification time to now when the edit changed which folder is copied
    // to which. File paths compare exactly; mail folder paths without regard to case.
    void stampModification(const _UI_TASK_INFO& before, _UI_TASK_ENTRY& entry);
    // Stores the entry (renamed from `oldName` when its name differs).
    HRESULT updateTask(std::u16string_view oldName, const _UI_TASK_ENTRY& entry);
    // Takes into the entries the run results that another client (a scheduled run) stored in
    // their task files since they were loaded: an entry whose file holds a later run gets its
    // time and item count. The indexes of the entries that changed.
    std::vector<std::size_t> takeStoredRunResults(std::vector<_UI_TASK_ENTRY>& entries);
    // Removes the task of exactly that name from the store, then its restore points and its
    // schedule section (telling the scheduler), then the entry. E_FAIL when no entry has the
    // name; a store failure changes nothing.
    HRESULT removeTask(std::vector<_UI_TASK_ENTRY>& entries, std::u16string_view taskName);
    // The index of the first entry with the number; E_FAIL (index untouched) when none has it.
    HRESULT findTaskIndex(const std::vector<_UI_TASK_ENTRY>& entries, std::int32_t taskNo, std::size_t& index) const;
    // A copy of the entry of the scheduled task number; E_FAIL when no entry has it.
    HRESULT getScheduledEntry(const std::vector<_UI_TASK_ENTRY>& entries, _UI_TASK_ENTRY& entry) const;
    // E_FAIL without an entry whose enabled flag is 1, before the engine is reached; otherwise
    // every entry goes to the engine, which runs the enabled ones.
    HRESULT startSync(const std::vector<_UI_TASK_ENTRY>& entries, std::int32_t closeWhenDone);
    // The same test (any enabled value but 0 counts), then the engine's preview.
    HRESULT startPreview(const std::vector<_UI_TASK_ENTRY>& entries, CInterface* previewWindow);
    // Runs the restore dialog for the entry's task; E_NOTIMPL while no restore dialog exists.
    HRESULT restoreTask(const _UI_TASK_ENTRY& entry, CSyncManager& syncManager);
    // Lets a paused worker go on (sets the engine's pause event).
    HRESULT resumeSync();

    static void entryToTaskData(const _UI_TASK_ENTRY& entry, _DUVA_TASK_DATA& task);
    static void taskDataToEntry(const _DUVA_TASK_DATA& task, _UI_TASK_ENTRY& entry);

    CSyncManager& syncManager() { return *syncManager_; }
    CSyncTaskManager& taskStore() { return *taskStore_; }

private:
    std::int64_t now() const;
    std::int32_t readCounter();
    std::vector<_DUVA_TASK_DATA> toRecords(const std::vector<_UI_TASK_ENTRY>& entries) const;
    // A schedule that could not be written leaves a stored task that never runs: the user is
    // told with the code.
    void reportScheduleFailure(HRESULT hr) const;

    std::unique_ptr<CSyncManager> syncManager_;
    std::unique_ptr<CSyncTaskManager> taskStore_;
    IDialogFactory& dialogs_;
    std::unique_ptr<ISchedulerNotifier> ownNotifier_;
    ISchedulerNotifier* notifier_;
    std::function<std::int64_t()> now_;
    CInterface* mainWindow_ = nullptr;
};
