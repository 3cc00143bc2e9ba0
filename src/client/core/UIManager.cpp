/*
 * Carries the main window's task commands to the engine and the task store. Entries come in from
 * the caller, are turned into engine records just before a store or engine call, and are put back
 * as they were when storing an add or an edit fails. A failed schedule write is treated
 * differently: the task stays stored and the user is only told. Construction builds the engine and
 * the store, but initializeInterface must still run to initialise them and to give failure prompts
 * their owner window.
 */
#include "client/core/UIManager.h"

#include <algorithm>
#include <ctime>
#include <new>

#include "client/core/DialogPrompt.h"
#include "client/core/IDialogFactory.h"
#include "client/core/IRestoreDialog.h"
#include "client/core/ITaskDialog.h"
#include "client/core/MainWindowIds.h"
#include "client/core/ScheduledTask.h"
#include "client/core/TaskEditApply.h"
#include "client/core/TaskNameList.h"
#include "client/core/TaskRow.h"
#include "common/log/DebugLog.h"
#include "engine/interfaces/Interface.h"
#include "engine/schedule/SchedulerMessenger.h"
#include "engine/syncmgr/RunValues.h"
#include "engine/taskstore/SyncTaskManager.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/LayoutMetrics.h"

namespace pw = platform::window;

CUIManager::CUIManager(IDialogFactory& dialogs, UIManagerSeams seams)
    : dialogs_(dialogs), notifier_(seams.notifier), now_(std::move(seams.now)) {
    // Whatever is thrown while the engine is built, std::bad_alloc included, leaves as a
    // CUIManagerError, so a caller has one type to catch.
    try {
        syncManager_ = std::make_unique<CSyncManager>(std::move(seams.sync));
    } catch (...) {
        throw CUIManagerError("New CSyncEngine Failed!");
    }
    // If this throws, the destructor body does not run; the engine made above is released by its
    // unique_ptr alone, without uninitialize, which is enough because nothing has initialised it
    // yet.
    try {
        taskStore_ = std::make_unique<CSyncTaskManager>();
    } catch (...) {
        throw CUIManagerError("New CSyncTaskManager Failed!");
    }
    // A notifier passed in stays the caller's and must outlive this object; ownNotifier_ is filled
    // only when none was given, and notifier_ is the pointer used either way.
    if (!notifier_) {
        ownNotifier_ = std::make_unique<CSchedulerMessenger>();
        notifier_ = ownNotifier_.get();
    }
}

// Defined here because the header only forward-declares the store and notifier types, and
// unique_ptr needs them complete to delete them.
CUIManager::~CUIManager() {
    syncManager_->uninitialize();
    syncManager_.reset();
    taskStore_->clear();
    taskStore_.reset();
}

std::int64_t CUIManager::now() const { return now_ ? now_() : static_cast<std::int64_t>(std::time(nullptr)); }

HRESULT CUIManager::initializeInterface(CInterface* mainWindow) {
    constexpr const char16_t* kMethod = u" (CUIManager::initializeInterface)";
    // Kept before the engine is tried, so it stays set even when a step below fails;
    // reportScheduleFailure takes its owner window from it.
    mainWindow_ = mainWindow;
    RETURN_IF_FAILED(kMethod, syncManager_->initialize(mainWindow));
    RETURN_IF_FAILED(kMethod, taskStore_->initialize());
    return S_OK;
}

HRESULT CUIManager::loadAllTasks(std::vector<_UI_TASK_ENTRY>& entries) {
    std::vector<_DUVA_TASK_DATA*> tasks;
    HRESULT hr = taskStore_->loadAllTasks(tasks);
    RETURN_IF_FAILED(u" (CUIManager::loadAllTasks)", hr);
    // S_FALSE is a success code and passes the check above, so "no task file" needs its own test
    // to reach the caller as something other than S_OK.
    if (hr == S_FALSE) return hr;
    for (const _DUVA_TASK_DATA* task : tasks) {
        _UI_TASK_ENTRY entry;
        taskDataToEntry(*task, entry);
        // The conversion copies the record's row link; a freshly loaded entry has no row yet, so
        // the link is cleared.
        entry.row = nullptr;
        entries.push_back(std::move(entry));
    }
    return S_OK;
}

std::int32_t CUIManager::readCounter() {
    std::int32_t counter = 0;
    // A failed read may have left something in the variable, hence the reset: callers get 0, never
    // a half-read number.
    if (FAILED(taskStore_->getCurrentTaskNo(counter))) counter = 0;
    return counter;
}

HRESULT CUIManager::newTaskEntry(_UI_TASK_ENTRY& entry) {
    std::int32_t counter = 0;
    std::u16string name;
    if (SUCCEEDED(taskStore_->getCurrentTaskNo(counter))) {
        name = platform::format(u"Task%d", counter);
    } else {
        name = u"DefaultName";
        counter = 0;
    }
    if (name.size() > kMaxTaskNameLength) name.resize(kMaxTaskNameLength);
    // Everything the caller had in the entry is dropped here, so the fields below must be set
    // after this line. The name was built beforehand and is moved in.
    entry = _UI_TASK_ENTRY{};
    entry.info.taskName = std::move(name);
    entry.info.taskNo = counter;
    entry.modifyTime = now();
    entry.lastSyncTime = uiTimeNever();
    entry.info.dataType = static_cast<std::int32_t>(DATA_TYPE_FILE);
    entry.info.transferType = static_cast<std::int32_t>(TRANSFER_TYPE_LOCAL);
    return S_OK;
}

HRESULT CUIManager::collectTaskNames(const std::vector<_UI_TASK_ENTRY>& entries, std::int32_t mode,
                                     std::size_t skipped) {
    std::vector<std::u16string>& names = taskNameList();
    // The list is shared and outlives the call, so it is emptied first, even for an unknown mode.
    // editTask refills it before its dialog opens; addTask does not, so its caller has to.
    names.clear();
    if (mode != COLLECT_ALL_NAMES && mode != COLLECT_ALL_BUT_ONE) return S_OK;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (mode == COLLECT_ALL_NAMES || i != skipped) names.push_back(entries[i].info.taskName);
    return S_OK;
}

void CUIManager::reportScheduleFailure(HRESULT hr) const {
    const DialogStrings strings(u"DLG_MAIN");
    DialogPrompt(strings, mainWindow_ ? mainWindow_->getWindowHandle() : pw::WindowHandle{}).showError(hr);
}

HRESULT CUIManager::addTask(_UI_TASK_ENTRY& entry) {
    constexpr const char16_t* kMethod = u" (CUIManager::addTask)";
    const std::int32_t counter = readCounter();
    std::unique_ptr<ITaskDialog> dialog = dialogs_.createTaskDialog();
    if (!dialog) return LOG_FAILED(kMethod, E_POINTER);
    RETURN_IF_FAILED(kMethod, dialog->setup(TASK_DIALOG_ADD, entry.info, counter));
    // Cancelling gives E_FAIL without a log line, unlike editTask, which answers S_FALSE.
    if (dialog->doModal() != pw::IDOK) return E_FAIL;

    // Taken before the dialog's values go in, so a failed store can undo both the info and the new
    // modification time.
    const _UI_TASK_ENTRY before = entry;
    entry.info = dialog->info();
    // A task comes to be when it is stored, not when its dialog opened: a task that never ran
    // shows this time under "Last Update".
    entry.modifyTime = now();
    _DUVA_TASK_DATA task;
    entryToTaskData(entry, task);
    TaskEditOutcome outcome = applyTaskEdit(*taskStore_, TASK_DIALOG_ADD, {}, task, dialog->decisions(), *notifier_);
    if (FAILED(outcome.store)) {
        entry = before;
        return LOG_FAILED(kMethod, outcome.store);
    }
    // The task is already stored at this point, so a schedule failure is shown to the user and the
    // add still counts as done.
    if (FAILED(outcome.schedule)) reportScheduleFailure(outcome.schedule);
    return S_OK;
}

HRESULT CUIManager::editTask(std::vector<_UI_TASK_ENTRY>& entries, std::size_t index, ITaskRow* row) {
    constexpr const char16_t* kMethod = u" (CUIManager::editTask)";
    if (index >= entries.size()) return LOG_FAILED(kMethod, E_INVALIDARG);
    const std::u16string oldName = entries[index].info.taskName;
    collectTaskNames(entries, COLLECT_ALL_BUT_ONE, index);
    // A copy, since the entry's info is overwritten after the dialog; it serves as the dialog's
    // input and later as the old side of the comparison in stampModification.
    const _UI_TASK_INFO infoBefore = entries[index].info;
    const std::int32_t counter = readCounter();
    std::unique_ptr<ITaskDialog> dialog = dialogs_.createTaskDialog();
    if (!dialog) return LOG_FAILED(kMethod, E_POINTER);
    RETURN_IF_FAILED(kMethod, dialog->setup(TASK_DIALOG_EDIT, infoBefore, counter));
    if (dialog->doModal() != pw::IDOK) return S_FALSE;

    _UI_TASK_ENTRY& entry = entries[index];
    const _UI_TASK_ENTRY entryBefore = entry;
    entry.info = dialog->info();
    // Must follow the assignment above, because it compares infoBefore with what the entry holds
    // now, and must precede the conversion so that the new time is stored too.
    stampModification(infoBefore, entry);
    _DUVA_TASK_DATA task;
    entryToTaskData(entry, task);
    TaskEditOutcome outcome = applyTaskEdit(*taskStore_, TASK_DIALOG_EDIT, oldName, task, dialog->decisions(), *notifier_);
    if (FAILED(outcome.store)) {
        entry = entryBefore;
        return LOG_FAILED(kMethod, outcome.store);
    }
    if (FAILED(outcome.schedule)) reportScheduleFailure(outcome.schedule);
    if (row) {
        row->setTaskEntry(entry);
        row->updateIcons();
        row->setTaskNameColor(task_row::nameColor(entry.info.enabled != 0));
        row->invalidate();
    }
    return S_OK;
}

// Only folders and direction count; a new name, filter or schedule leaves the time alone. Example:
// A to B as folder 1 to 2, edited to folder1 = B, folder2 = A and direction 2 to 1, still copies A
// to B, so no stamp. Turning the direction round with the folders left in place copies B to A and
// stamps.
void CUIManager::stampModification(const _UI_TASK_INFO& before, _UI_TASK_ENTRY& entry) {
    const _UI_TASK_INFO& after = entry.info;
    const bool mail = after.dataType == static_cast<std::int32_t>(DATA_TYPE_EMAIL);
    auto same = [mail](const std::u16string& a, const std::u16string& b) {
        return mail ? platform::equalsNoCase(a, b) : a == b;
    };
    const bool unchanged = same(before.folder1, after.folder1) && same(before.folder2, after.folder2);
    const bool swapped = same(before.folder1, after.folder2) && same(before.folder2, after.folder1);
    const std::int32_t oldDir = before.direction;
    const std::int32_t newDir = after.direction;
    bool stamp = false;
    // Two-way sync has no source side, so the same pair in either order is the same task; coming
    // from a one-way direction always stamps.
    if (newDir == static_cast<std::int32_t>(SYNC_DIRECTION_BOTH)) {
        stamp = !(oldDir == static_cast<std::int32_t>(SYNC_DIRECTION_BOTH) && (unchanged || swapped));
    } else if (newDir == static_cast<std::int32_t>(SYNC_DIRECTION_1_TO_2) ||
               newDir == static_cast<std::int32_t>(SYNC_DIRECTION_2_TO_1)) {
        if (oldDir == static_cast<std::int32_t>(SYNC_DIRECTION_BOTH))
            stamp = true;
        else if (oldDir == newDir)
            stamp = !unchanged;
        else if (oldDir == static_cast<std::int32_t>(SYNC_DIRECTION_1_TO_2) ||
                 oldDir == static_cast<std::int32_t>(SYNC_DIRECTION_2_TO_1))
            stamp = !swapped;
    }
    if (stamp) entry.modifyTime = now();
}

HRESULT CUIManager::updateTask(std::u16string_view oldName, const _UI_TASK_ENTRY& entry) {
    _DUVA_TASK_DATA task;
    entryToTaskData(entry, task);
    return LOG_IF_FAILED(u" (CUIManager::updateTask)", taskStore_->updateTask(oldName, task));
}

std::vector<std::size_t> CUIManager::takeStoredRunResults(std::vector<_UI_TASK_ENTRY>& entries) {
    const std::int64_t never = uiTimeNever();
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        _UI_TASK_ENTRY& entry = entries[i];
        _DUVA_TASK_DATA stored;
        if (FAILED(taskStore_->readTaskFile(entry.info.taskName, stored)) || stored.lastSyncTime == never) continue;
        // "Never" is tested apart, so the outcome does not depend on how that value sorts against
        // real times. With 500 in the entry, a stored 500 is skipped and a stored 700 is taken.
        if (entry.lastSyncTime != never && stored.lastSyncTime <= entry.lastSyncTime) continue;
        entry.lastSyncTime = stored.lastSyncTime;
        entry.itemsCompleted = static_cast<std::int32_t>(stored.itemsCompleted);
        changed.push_back(i);
    }
    return changed;
}

HRESULT CUIManager::removeTask(std::vector<_UI_TASK_ENTRY>& entries, std::u16string_view taskName) {
    constexpr const char16_t* kMethod = u" (CUIManager::removeTask)";
    auto it = std::find_if(entries.begin(), entries.end(),
                           [taskName](const _UI_TASK_ENTRY& e) { return e.info.taskName == taskName; });
    if (it == entries.end()) return LOG_FAILED(kMethod, E_FAIL);
    RETURN_IF_FAILED(kMethod, removeTaskEverywhere(*taskStore_, taskName, static_cast<std::uint32_t>(it->info.taskNo),
                                                   *notifier_));
    // Later entries move down by one, so indexes and references taken earlier no longer fit: after
    // removing index 1, the old index 2 is 1.
    entries.erase(it);
    return S_OK;
}

HRESULT CUIManager::findTaskIndex(const std::vector<_UI_TASK_ENTRY>& entries, std::int32_t taskNo,
                                  std::size_t& index) const {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].info.taskNo == taskNo) {
            index = i;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT CUIManager::getScheduledEntry(const std::vector<_UI_TASK_ENTRY>& entries, _UI_TASK_ENTRY& entry) const {
    std::size_t index = 0;
    if (FAILED(findTaskIndex(entries, scheduledTaskNumber(), index))) return E_FAIL;
    entry = entries[index];
    return S_OK;
}

std::vector<_DUVA_TASK_DATA> CUIManager::toRecords(const std::vector<_UI_TASK_ENTRY>& entries) const {
    std::vector<_DUVA_TASK_DATA> tasks(entries.size());
    // Record i belongs to entry i, disabled entries included, and carries that entry's row link
    // and window handle.
    for (std::size_t i = 0; i < entries.size(); ++i) entryToTaskData(entries[i], tasks[i]);
    return tasks;
}

HRESULT CUIManager::startSync(const std::vector<_UI_TASK_ENTRY>& entries, std::int32_t closeWhenDone) {
    // An empty list also ends here, since none_of is true for it.
    if (std::none_of(entries.begin(), entries.end(), [](const _UI_TASK_ENTRY& e) { return e.info.enabled == 1; }))
        return E_FAIL;
    return syncManager_->startSync(toRecords(entries), closeWhenDone);
}

HRESULT CUIManager::startPreview(const std::vector<_UI_TASK_ENTRY>& entries, CInterface* previewWindow) {
    if (std::none_of(entries.begin(), entries.end(), [](const _UI_TASK_ENTRY& e) { return e.info.enabled != 0; }))
        return E_FAIL;
    return syncManager_->startPreview(previewWindow, toRecords(entries));
}

HRESULT CUIManager::restoreTask(const _UI_TASK_ENTRY& entry, CSyncManager& syncManager) {
    constexpr const char16_t* kMethod = u" (CUIManager::restoreTask)";
    std::unique_ptr<IRestoreDialog> dialog = dialogs_.createRestoreDialog();
    if (!dialog) return LOG_FAILED(kMethod, E_NOTIMPL);
    _DUVA_TASK_DATA task;
    entryToTaskData(entry, task);
    // A failure here is only logged and the dialog still opens; its result is not looked at
    // either, so S_OK means that it was shown.
    LOG_IF_FAILED(kMethod, dialog->setTaskInfo(task, syncManager, static_cast<std::uint32_t>(entry.info.taskNo)));
    dialog->doModal();
    return S_OK;
}

HRESULT CUIManager::resumeSync() {
    // The local shared_ptr keeps the event alive until set() returns. Without an event the caller
    // gets ERROR_INVALID_HANDLE (6) as an HRESULT, 0x80070006.
    std::shared_ptr<platform::sync::ManualResetEvent> event = pauseEvent();
    if (!event) return LOG_FAILED(u" (CUIManager::resumeSync)", hresultFromWin32(win32::ERROR_INVALID_HANDLE));
    event->set();
    return S_OK;
}
