/*
 * Runs the main window from one list of task entries and three flags: whether a run is on, whether
 * the button offers Start, and whether a power event stopped the run. A loaded or added task goes
 * into the list first and then gets its row, which the entry points to. A successful start raises
 * the run flag and turns the button to Stop, and onRunFinished undoes both. Requests from the rows
 * find their entry by name, number or selection and pass the work to the UI manager or a child
 * window.
 */
#include "client/core/MainWindowController.h"

#include <algorithm>

#include "client/core/MainWindowIds.h"
#include "client/core/RunResultNotice.h"
#include "client/core/ScheduledTask.h"
#include "client/core/TaskRow.h"
#include "client/core/UIManager.h"
#include "common/log/DebugLog.h"
#include "platform/window/PromptService.h"
#include "ui/core/IDialogItems.h"
#include "ui/core/PowerEvents.h"

using namespace main_window;
namespace pw = platform::window;

// strings_ must stay declared before prompt_: members are built in declaration order, and prompt_
// takes strings_ when it is built. The four interfaces are held as plain references, so they have
// to outlive the controller.
MainWindowController::MainWindowController(IDialogItems& items, IMainWindowView& view, IRunControl& run,
                                           CUIManager& manager, pw::WindowHandle owner)
    : items_(items), view_(view), run_(run), manager_(manager), strings_(u"DLG_MAIN"), prompt_(strings_, owner) {}

// Zero means an interactive start; any other number is the task a scheduled client was started
// for.
bool MainWindowController::scheduled() const { return scheduledTaskNumber() != 0; }

void MainWindowController::tell(std::u16string_view key, std::uint32_t icon) {
    if (scheduled()) {
        LOG_WRN(u" (CKavoDlg::tell)", u"Scheduled start: %s", strings_.getUIText(key));
        return;
    }
    prompt_.show(key, pw::MB_OK | icon);
}

HRESULT MainWindowController::loadUIStrings() {
    const std::u16string name = strings_.getUIText(u"DLG_MAIN_NAME");
    view_.setTitle(name);
    items_.setItemText(IDC_TITLE, name);
    const std::pair<std::int32_t, const char16_t*> texts[] = {
        {IDC_COL_FOLDER1, u"DLG_MAIN_TITLE2"}, {IDC_COL_FOLDER2, u"DLG_MAIN_TITLE4"},
        {IDC_COL_STATUS, u"DLG_MAIN_TITLE5"},  {IDC_COL_ACTIVE, u"DLG_MAIN_TITLE1"},
        {IDC_COL_TYPE, u"DLG_MAIN_TITLE3"},    {IDC_ADD_TASK, u"DLG_MAIN_BUTTON1"},
        {IDC_HELP, u"DLG_MAIN_BUTTON8"},       {IDC_PREVIEW, u"DLG_MAIN_BUTTON_PREVIEW"},
        {IDC_DESC, u"DLG_MAIN_DESC"},          {IDC_WELCOME, u"DLG_MAIN_WELCOME"},
    };
    for (const auto& [id, key] : texts) items_.setItemText(id, strings_.getUIText(key));
    // Both texts are kept because the one button switches between them as runs begin and end.
    startText_ = strings_.getUIText(u"DLG_MAIN_BUTTON5");
    stopText_ = strings_.getUIText(u"DLG_MAIN_BUTTON6");
    syncFailedText_ = strings_.getUIText(u"DLG_MAIN_SYNC_FAILED");
    items_.setItemText(IDC_START_STOP, startText_);
    return S_OK;
}

void MainWindowController::attachInterface(CInterface* mainWindow) {
    LOG_IF_FAILED(u" (CKavoDlg::OnInitDialog)", manager_.initializeInterface(mainWindow));
}

void MainWindowController::loadAndStart() {
    const HRESULT loaded = loadTasks();
    if (SUCCEEDED(loaded)) {
        items_.showItem(IDC_WELCOME, entries_.empty());
        setState(STATE_IDLE);
    }
    if (!scheduled()) return;
    // Nobody waits for a scheduled client: one that cannot run its task ends at once, whether
    // the list is empty or not.
    if (FAILED(loaded) || FAILED(startScheduledTask())) onCancel();
}

HRESULT MainWindowController::loadTasks() {
    constexpr const char16_t* kMethod = u" (CKavoDlg::loadTasks)";
    if (FAILED(manager_.loadAllTasks(entries_))) {
        tell(u"DLG_MAIN_MSG_INITFAILED", pw::MB_ICONERROR);
        return LOG_FAILED(kMethod, E_FAIL);
    }
    // An empty list counts as a failure, so a scheduled start without tasks ends the window.
    // loadAndStart then skips the idle state, which is why both buttons are set here.
    if (entries_.empty()) {
        updateStartButton(IDC_START_STOP);
        updateStartButton(IDC_PREVIEW);
        return E_FAIL;
    }
    // Taken by reference, so that appendRow stores the row pointer in the list's own entry and not
    // in a copy.
    for (_UI_TASK_ENTRY& entry : entries_) appendRow(entry);
    view_.selectRow(static_cast<std::int32_t>(entries_.size()) - 1);
    if (entries_.size() >= kMaxTasks) items_.enableItem(IDC_ADD_TASK, false);
    return S_OK;
}

// The view's list owns the row and the entry only borrows the pointer. When no row can be made,
// the entry stays in the list with a null row, so code that follows the pointer has to test it
// first, as onRunResultsStored does.
void MainWindowController::appendRow(_UI_TASK_ENTRY& entry) {
    ITaskRow* row = view_.createRow(entry);
    entry.row = row;
    if (!row) {
        LOG_FAILED(u" (CKavoDlg::createRow)", E_FAIL);
        return;
    }
    row->setTaskEntry(entry);
    row->updateIcons();
    row->setTaskNameColor(task_row::nameColor(entry.info.enabled != 0));
    row->invalidate();
}

// With 19 entries the button is usable; with 20 it is greyed.
void MainWindowController::enableAddTask() { items_.enableItem(IDC_ADD_TASK, entries_.size() < kMaxTasks); }

void MainWindowController::updateStartButton(std::int32_t id) {
    // One enabled task is enough. An empty list gives false as well, so having no tasks and having
    // only disabled ones grey the button alike.
    items_.enableItem(id, std::any_of(entries_.begin(), entries_.end(),
                                      [](const _UI_TASK_ENTRY& e) { return e.info.enabled != 0; }));
}

// A state sets only the controls it names and leaves the others as they were; an unknown value
// changes nothing.
void MainWindowController::setState(std::int32_t state) {
    switch (state) {
    case STATE_IDLE:
        enableAddTask();
        updateStartButton(IDC_START_STOP);
        updateStartButton(IDC_PREVIEW);
        break;
    case STATE_SYNCING:
        items_.enableItem(IDC_ADD_TASK, false);
        items_.enableItem(IDC_PREVIEW, false);
        break;
    case STATE_FINISHED:
        enableAddTask();
        items_.enableItem(IDC_PREVIEW, true);
        // The rows come back only if syncing_ is already false, so onRunFinished clears it before
        // it asks for this state.
        view_.enableRowButtons(!syncing_);
        break;
    case STATE_CLOSING:
        // startMode_ is false during a run, so this greys the button while a confirmed close waits
        // for the worker.
        items_.enableItem(IDC_START_STOP, startMode_);
        break;
    case STATE_SCHEDULED:
        items_.enableItem(IDC_ADD_TASK, false);
        items_.enableItem(IDC_HELP, false);
        items_.enableItem(IDC_PREVIEW, false);
        break;
    default: break;
    }
}

HRESULT MainWindowController::startScheduledTask() {
    constexpr const char16_t* kMethod = u" (CKavoDlg::startScheduledTask)";
    _UI_TASK_ENTRY entry;
    if (FAILED(manager_.getScheduledEntry(entries_, entry))) {
        LOG_ERR(kMethod, u"Scheduled task %d not found", scheduledTaskNumber());
        return E_FAIL;
    }
    // A disabled task fails just as an unknown one does, and loadAndStart answers both by closing
    // the window.
    if (entry.info.enabled == 0) {
        LOG_ERR(kMethod, u"Scheduled task %d is disabled", scheduledTaskNumber());
        return E_FAIL;
    }
    syncing_ = true;
    setState(STATE_SCHEDULED);
    view_.enableRowButtons(false);
    startMode_ = false;
    items_.setItemText(IDC_START_STOP, stopText_);
    // Only this entry is run, and the 1 asks for the window to be closed afterwards. onStartStop
    // passes 0, so its window stays open.
    const HRESULT hr = run_.startSync({entry}, 1);
    if (FAILED(hr)) {
        // Nothing runs: the Cancel that follows must not ask whether to stop it.
        syncing_ = false;
        return LOG_FAILED(kMethod, hr);
    }
    return S_OK;
}

void MainWindowController::onAddTask() {
    if (entries_.size() >= kMaxTasks) return;
    manager_.collectTaskNames(entries_, COLLECT_ALL_NAMES, 0);
    _UI_TASK_ENTRY entry;
    manager_.newTaskEntry(entry);
    // Anything but S_OK ends here, so a success code such as S_FALSE adds no task either.
    if (manager_.addTask(entry) != S_OK) return;
    // Growing the vector can move its entries, so no reference or pointer to one may be held
    // across this call. The row is made for the stored entry, not the local one, because appendRow
    // writes the row pointer into its argument.
    entries_.push_back(entry);
    appendRow(entries_.back());
    view_.selectRow(static_cast<std::int32_t>(entries_.size()) - 1);
    updateStartButton(IDC_START_STOP);
    updateStartButton(IDC_PREVIEW);
    enableAddTask();
    items_.showItem(IDC_WELCOME, false);
}

void MainWindowController::onStartStop() {
    // Stopping changes neither flag here: syncing_ and startMode_ turn back when onRunFinished is
    // called.
    if (!startMode_) {
        askStop(false);
        return;
    }
    // The whole list is handed over, disabled entries included. Flags and controls change only
    // once the start has been accepted.
    const HRESULT hr = run_.startSync(entries_, 0);
    if (FAILED(hr)) {
        // Refused: nothing runs, so the window stays idle and keeps offering Start.
        LOG_FAILED(u" (CKavoDlg::OnBnClickedStart)", hr);
        prompt_.showError(hr);
        return;
    }
    syncing_ = true;
    setState(STATE_SYNCING);
    view_.enableRowButtons(false);
    startMode_ = false;
    items_.setItemText(IDC_START_STOP, stopText_);
}

bool MainWindowController::askStop(bool closing) {
    // Closing stays blocked until the stop is over, since stopSync serves window messages while it
    // waits and a second close could otherwise come in.
    items_.setCloseBlocked(true);
    run_.holdWorker();
    const int answer = prompt_.show(u"DLG_MAIN_MSG_STOPSYNCCONFIRM", pw::MB_OKCANCEL | pw::MB_ICONQUESTION);
    if (answer != pw::IDOK) {
        run_.releaseWorker();
        items_.setCloseBlocked(false);
        return false;
    }
    if (closing) setState(STATE_CLOSING);
    // The worker is let go before stopSync, which waits for it.
    run_.releaseWorker();
    run_.stopSync();
    items_.setCloseBlocked(false);
    return true;
}

void MainWindowController::onCancel() {
    // Without a run there is no question and the window quits at once; a declined question leaves
    // it open and the run going.
    if (syncing_ && !askStop(true)) return;
    view_.quit();
}

void MainWindowController::onRunFinished(std::uintptr_t success) {
    // Cleared after the message, so that the end of the next run does not repeat it.
    if (powerStop_) {
        tell(u"DLG_MAIN_STOP_DESC", pw::MB_ICONEXCLAMATION);
        powerStop_ = false;
    }
    syncing_ = false;
    if (success == 0) {
        if (scheduled())
            LOG_WRN(u" (CKavoDlg::onRunFinished)", u"Scheduled run of task %d logged errors", scheduledTaskNumber());
        else
            prompt_.showText(runFailedText(run_.failedTasks()), pw::MB_OK | pw::MB_ICONERROR);
    }
    setState(STATE_FINISHED);
    startMode_ = true;
    items_.setItemText(IDC_START_STOP, startText_);
}

std::u16string MainWindowController::runFailedText(const std::vector<std::u16string>& tasks) const {
    // The tasks on a line of their own above the text: which logs to read.
    std::u16string names;
    // The comma goes before every name but the first: A and B give "A, B", then a blank line and
    // the general text. Without names the general text stands alone.
    for (const std::u16string& name : tasks) names += (names.empty() ? u"" : u", ") + name;
    return names.empty() ? syncFailedText_ : names + u"\n\n" + syncFailedText_;
}

void MainWindowController::onPowerBroadcast(std::uintptr_t event) {
    if (event == PBT_APMSUSPEND) {
        run_.holdWorker();
        return;
    }
    if ((event == PBT_APMRESUMECRITICAL || event == PBT_APMRESUMEAUTOMATIC) && syncing_) {
        items_.setCloseBlocked(true);
        // Set before stopSync, because that call serves messages and onRunFinished, which reads
        // the flag, can be called from within it.
        powerStop_ = true;
        run_.stopSync();
        items_.setCloseBlocked(false);
    }
}

bool MainWindowController::onQueryEndSession() {
    // No question is asked here. stopSync waits for the worker, so the session gets its answer
    // only after that.
    if (syncing_) run_.stopSync();
    return true;
}

void MainWindowController::onPreview() { view_.runPreview(entries_); }

void MainWindowController::onAbout() {
    const HRESULT hr = view_.runAbout();
    if (FAILED(hr)) prompt_.showError(hr);
}

void MainWindowController::onHelp() { view_.launchHelp(); }

std::int32_t MainWindowController::findTaskByName(const std::u16string& name) const {
    // The comparison is exact, case included, and the first match wins.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].info.taskName == name) return static_cast<std::int32_t>(i);
    return -1;
}

HRESULT MainWindowController::onItemEnable(const _UI_ITEM_ENABLE& request) {
    const std::int32_t index = findTaskByName(request.taskName);
    if (index < 0) return E_FAIL;
    _UI_TASK_ENTRY& entry = entries_[static_cast<std::size_t>(index)];
    entry.info.enabled = request.enabled;
    const HRESULT hr = manager_.updateTask(entry.info.taskName, entry);
    if (FAILED(hr)) {
        prompt_.showError(hr);
        return E_FAIL;
    }
    // Disabling the last enabled task greys both buttons, and enabling one again brings them back.
    updateStartButton(IDC_START_STOP);
    updateStartButton(IDC_PREVIEW);
    return S_OK;
}

HRESULT MainWindowController::onItemSyncResult(const _UI_ITEM_RESULT& result) {
    const std::int32_t index = findTaskByName(result.taskName);
    if (index < 0) return E_FAIL;
    _UI_TASK_ENTRY& entry = entries_[static_cast<std::size_t>(index)];
    entry.lastSyncTime = result.finishTime;
    entry.itemsCompleted = result.itemsCompleted;
    const HRESULT hr = manager_.updateTask(entry.info.taskName, entry);
    if (FAILED(hr)) {
        if (!scheduled()) prompt_.showError(hr);
        return LOG_FAILED(u" (CKavoDlg::OnItemDlgSyncResult)", E_FAIL);
    }
    // An interactive client may have this task's row open, with the result it loaded.
    if (scheduled()) tellInteractiveClientOfRunResults();
    return S_OK;
}

void MainWindowController::onRunResultsStored() {
    // The values are positions in entries_, not task numbers.
    for (std::size_t i : manager_.takeStoredRunResults(entries_)) {
        LOG_INF(u" (CKavoDlg::onRunResultsStored)", u"Task %d: a result stored by a scheduled run", entries_[i].info.taskNo);
        if (ITaskRow* row = entries_[i].row) {
            row->setTaskEntry(entries_[i]);
            row->invalidate();
        }
    }
}

HRESULT MainWindowController::onItemEdit(std::int32_t taskNo) {
    if (syncing_) return E_FAIL;
    if (view_.selectedRow() < 0) {
        prompt_.show(u"DLG_MAIN_MSG_NOSELTASK", pw::MB_OK | pw::MB_ICONINFORMATION);
        return E_FAIL;
    }
    std::size_t index = 0;
    // A number that is not in the list means there is nothing to do, and is not reported as an
    // error.
    if (FAILED(manager_.findTaskIndex(entries_, taskNo, index))) return S_OK;
    const HRESULT hr = manager_.editTask(entries_, index, entries_[index].row);
    // S_FALSE falls through both tests: no refresh and no error box.
    if (hr == S_OK)
        updateStartButton(IDC_START_STOP);
    else if (hr != S_FALSE)
        prompt_.showError(hr);
    return S_OK;
}

HRESULT MainWindowController::onItemRemove() {
    if (syncing_) return E_FAIL;
    const std::int32_t selected = view_.selectedRow();
    // The sign is tested before the cast, since -1 would become a huge index. The row's index also
    // serves as the entry's, so rows and entries have to keep the same order.
    if (selected < 0 || static_cast<std::size_t>(selected) >= entries_.size()) return E_FAIL;
    if (prompt_.show(u"DLG_MAIN_MSG_REMOVECONFIRM", pw::MB_OKCANCEL | pw::MB_ICONQUESTION) != pw::IDOK) {
        enableAddTask();
        return S_OK;
    }
    // A copy, because removeTask changes entries_ and a reference into the removed entry would not
    // outlast it.
    const std::u16string name = entries_[static_cast<std::size_t>(selected)].info.taskName;
    if (FAILED(manager_.removeTask(entries_, name))) {
        prompt_.show(u"DLG_MAIN_MSG_REMOVETASKFAIL", pw::MB_OK | pw::MB_ICONERROR);
    } else {
        // The row goes only after the manager has removed the task, so a failure leaves it in
        // place.
        view_.removeRow(selected);
        updateStartButton(IDC_START_STOP);
        updateStartButton(IDC_PREVIEW);
        if (entries_.empty()) items_.showItem(IDC_WELCOME, true);
    }
    enableAddTask();
    return S_OK;
}

HRESULT MainWindowController::onItemRestore(std::int32_t taskNo) {
    if (view_.selectedRow() < 0) {
        prompt_.show(u"DLG_MAIN_MSG_NOSELTASK", pw::MB_OK | pw::MB_ICONINFORMATION);
        return E_FAIL;
    }
    std::size_t index = 0;
    if (FAILED(manager_.findTaskIndex(entries_, taskNo, index))) return S_OK;
    const HRESULT hr = manager_.restoreTask(entries_[index], manager_.syncManager());
    if (FAILED(hr)) prompt_.showError(hr);
    return S_OK;
}

HRESULT MainWindowController::onItemLog(std::int32_t taskNo) {
    std::size_t index = 0;
    std::u16string name;
    // For an unknown number the name stays empty and the viewer is still opened.
    if (SUCCEEDED(manager_.findTaskIndex(entries_, taskNo, index))) name = entries_[index].info.taskName;
    view_.runLog(taskNo, name);
    return S_OK;
}
