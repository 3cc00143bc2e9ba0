/*
 * Drives one task row: it copies the entry to show into its own fields, fills the controls from
 * them and passes clicks on as requests. loadUIStrings has to come first, because initUI and the
 * progress methods show texts it stores. setTaskEntry must precede updateIcons and the buttons,
 * which read the fields it sets. During a run, startTaskProgress resets the figures,
 * updateTaskProgress stores new ones, onTimer shows them and onTaskFinished ends the run.
 */
#include "client/core/TaskRowPresenter.h"

#include "client/core/FolderDisplayName.h"
#include "client/core/MainWindowIds.h"
#include "client/core/RowRequests.h"
#include "common/log/DebugLog.h"
#include "dataio/icons/ExtractIcon.h"
#include "engine/interfaces/SyncNotifyQueue.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/text/DateText.h"
#include "platform/text/Format.h"
#include "ui/core/IDialogItems.h"
#include "ui/core/LayoutMetrics.h"

using namespace task_row;

namespace {

constexpr std::u16string_view kSection = u"DLG_MAIN";
constexpr std::int32_t kButtons[] = {IDC_EDIT, IDC_REMOVE, IDC_RESTORE, IDC_LOG};

} // namespace

// A task that has not run yet, or was changed after its last run, shows the change time: a sync at
// 100 and a change at 150 give 150. The marker is compared by equality first, so its size relative
// to real times does not matter.
std::int64_t rowShownTime(std::int64_t lastSyncTime, std::int64_t modifyTime, std::int64_t never) {
    return lastSyncTime == never || modifyTime > lastSyncTime ? modifyTime : lastSyncTime;
}

// The comparison is strict: a sync at 200 shows its count over a change at 150, but not over one
// at 200.
bool rowShowsCount(std::int64_t lastSyncTime, std::int64_t modifyTime, std::int64_t never) {
    return lastSyncTime != never && lastSyncTime > modifyTime;
}

TaskRowPresenter::TaskRowPresenter(IDialogItems& items, ITaskRowView& view, IRowRequests& requests,
                                   TaskRowEnvironment env)
    : items_(items), view_(view), requests_(requests), env_(std::move(env)), strings_(std::u16string(kSection)) {
    // Each empty hook gets its default here, so later calls through env_ need no test; calling an
    // empty std::function would throw.
    if (!env_.dateText) env_.dateText = [](std::int64_t t) { return platform::localeDateTimeText(t); };
    if (!env_.popResult)
        env_.popResult = [](_DUVA_TASK_RESULT& r) { return CSyncNotifyQueue::getInstance()->popTaskResult(r); };
    if (!env_.folderIcon)
        env_.folderIcon = [](const std::u16string& p, _FOLDER_ICON& i) { return CExtractIcon::getFolderIconInfo(p, i); };
}

HRESULT TaskRowPresenter::loadUIStrings() {
    updateText_ = strings_.getUIText(u"DLG_MAIN_UPDATE");
    procText_ = strings_.getUIText(u"DLG_MAIN_PROC");
    // One decimal placeholder for the count: the file's text is taken only with exactly that.
    const HRESULT hr = CIniFileMgr::getInstance()->readFormat(kSection, u"DLG_MAIN_COMPLETE", "d", completeFormat_);
    // countText passes exactly one integer, so the fallback must take one too. The failure is
    // still returned at the end, after the button texts are set.
    if (FAILED(hr)) completeFormat_ = u"%d";
    items_.setItemText(IDC_EDIT, strings_.getUIText(u"DLG_BTN_EDIT"));
    items_.setItemText(IDC_REMOVE, strings_.getUIText(u"DLG_BTN_REMOVE"));
    items_.setItemText(IDC_RESTORE, strings_.getUIText(u"DLG_BTN_RESTORE"));
    items_.setItemText(IDC_LOG, strings_.getUIText(u"DLG_BTN_LOG"));
    return LOG_IF_FAILED(u" (CItemDlg::loadUIStrings)", hr);
}

// The row starts with its status, progress, date, count and buttons hidden; setTaskEntry brings
// back the status and date, and the count when there is one to show.
void TaskRowPresenter::initUI() {
    items_.setItemText(IDC_STATUS, updateText_);
    items_.showItem(IDC_STATUS, false);
    items_.showItem(IDC_PROGRESS, false);
    items_.showItem(IDC_DATE, false);
    items_.showItem(IDC_COUNT, false);
    showButtons(false);
}

std::u16string TaskRowPresenter::countText(std::uint32_t items) const {
    return platform::format(completeFormat_, items);
}

std::u16string TaskRowPresenter::dateText(std::int64_t time) const { return env_.dateText(time); }

void TaskRowPresenter::setTaskEntry(const _UI_TASK_ENTRY& entry) {
    const _UI_TASK_INFO& info = entry.info;
    // disabled_ decides the background and enabledValue_ the check box. They agree here, but
    // differ after onEnableClicked when the request is refused.
    disabled_ = info.enabled == 0;
    enabledValue_ = info.enabled != 0 ? 1 : 0;
    // Selection wins over the disabled look; onRowDeselected goes back to disabled_ for the
    // colour.
    background_ = selected_ ? BACK_SELECTED : disabled_ ? BACK_DISABLED : BACK_ENABLED;
    view_.setBackground(background_);

    direction_ = info.direction;
    dataType_ = info.dataType;
    transferType_ = info.transferType;
    taskName_ = info.taskName;
    taskNo_ = info.taskNo;
    folder1_ = info.folder1;
    folder2_ = info.folder2;
    folder2Icon_ = info.folder2Icon;

    const bool mail = dataType_ == static_cast<std::int32_t>(DATA_TYPE_EMAIL);
    items_.setItemText(IDC_NAME, taskName_);
    items_.setItemText(IDC_NAME1, folderDisplayName(folder1_, mail));
    items_.setItemText(IDC_NAME2, folderDisplayName(folder2_, mail));
    items_.setItemText(IDC_PATH1, folder1_);
    items_.setItemText(IDC_PATH2, folder2_);
    items_.showItem(IDC_STATUS, true);
    items_.showItem(IDC_DATE, true);

    const std::int64_t never = uiTimeNever();
    items_.setItemText(IDC_DATE, dateText(rowShownTime(entry.lastSyncTime, entry.modifyTime, never)));
    const bool count = rowShowsCount(entry.lastSyncTime, entry.modifyTime, never);
    // Without a count the old text stays in the control, which the next line hides.
    if (count) items_.setItemText(IDC_COUNT, countText(static_cast<std::uint32_t>(entry.itemsCompleted)));
    items_.showItem(IDC_COUNT, count);
    items_.setCheck(IDC_ENABLED, enabledValue_);
}

// Only S_OK counts as found: another success code, such as S_FALSE, also gives the plain folder,
// as does an empty icon name.
std::u16string TaskRowPresenter::iconOf(const std::u16string& path) const {
    _FOLDER_ICON icon;
    // A folder that is not there shows the plain folder.
    if (env_.folderIcon(path, icon) != S_OK || icon.iconFile.empty()) return folder_icon::kFolder;
    return icon.iconFile;
}

// Works from the fields of the last setTaskEntry, so it has to run again after each new entry. A
// data type that is neither files nor mail leaves the icons and mail pictures as they are.
void TaskRowPresenter::updateIcons() {
    if (dataType_ == static_cast<std::int32_t>(DATA_TYPE_FILE)) {
        view_.showFolderIcon(IDC_ICON1, iconOf(folder1_));
        // A record from a server or a task file may name anything: only the lookup's own
        // names are taken from it.
        const bool fromRecord = transferType_ == static_cast<std::int32_t>(TRANSFER_TYPE_REMOTE) &&
                                CExtractIcon::isFolderIconName(folder2Icon_.iconFile);
        view_.showFolderIcon(IDC_ICON2, fromRecord ? folder2Icon_.iconFile : iconOf(folder2_));
        items_.showItem(IDC_ICON1, true);
        items_.showItem(IDC_ICON2, true);
        items_.showItem(IDC_MAIL1, false);
        items_.showItem(IDC_MAIL2, false);
    } else if (dataType_ == static_cast<std::int32_t>(DATA_TYPE_EMAIL)) {
        items_.showItem(IDC_MAIL1, true);
        items_.showItem(IDC_MAIL2, true);
        items_.showItem(IDC_ICON1, false);
        items_.showItem(IDC_ICON2, false);
    }
    std::int32_t arrow = 0;
    switch (direction_) {
    case static_cast<std::int32_t>(SYNC_DIRECTION_BOTH): arrow = IDC_ARROW_BOTH; break;
    case static_cast<std::int32_t>(SYNC_DIRECTION_1_TO_2): arrow = IDC_ARROW_1_TO_2; break;
    case static_cast<std::int32_t>(SYNC_DIRECTION_2_TO_1): arrow = IDC_ARROW_2_TO_1; break;
    default: return;  // the arrows stay as they are
    }
    // One pass shows the chosen arrow and hides the other two, so none is left over from an
    // earlier direction.
    for (std::int32_t id : {IDC_ARROW_1_TO_2, IDC_ARROW_2_TO_1, IDC_ARROW_BOTH}) items_.showItem(id, id == arrow);
}

void TaskRowPresenter::showButtons(bool show) {
    for (std::int32_t id : kButtons) items_.showItem(id, show);
}

void TaskRowPresenter::onRowSelected() {
    selected_ = true;
    background_ = BACK_SELECTED;
    view_.setBackground(background_);
    showButtons(true);
    view_.invalidate();
}

void TaskRowPresenter::onRowDeselected() {
    selected_ = false;
    background_ = disabled_ ? BACK_DISABLED : BACK_ENABLED;
    view_.setBackground(background_);
    showButtons(false);
    view_.invalidate();
}

void TaskRowPresenter::onEnableClicked() {
    // Any non-zero check state becomes 1 and is written back, so the box and the request agree.
    enabledValue_ = items_.check(IDC_ENABLED) != 0 ? 1 : 0;
    items_.setCheck(IDC_ENABLED, enabledValue_);
    const _UI_ITEM_ENABLE request{taskName_, enabledValue_};
    // A refusal changes neither flag nor colour; the box keeps its new state.
    if (SUCCEEDED(requests_.onItemEnable(request))) {
        disabled_ = enabledValue_ == 0;
        view_.setNameColor(nameColor(!disabled_));
    }
    // Runs after a refusal as well as after a success.
    view_.selectInList();
}

void TaskRowPresenter::onButton(std::int32_t id) {
    switch (id) {
    case IDC_EDIT: requests_.onItemEdit(taskNo_); break;
    // Unlike the other three requests, this one carries no task number.
    case IDC_REMOVE: requests_.onItemRemove(); break;
    case IDC_RESTORE: requests_.onItemRestore(taskNo_); break;
    case IDC_LOG: requests_.onItemLog(taskNo_); break;
    default: break;
    }
}

void TaskRowPresenter::enableButtons(bool enable) {
    items_.enableItem(IDC_ENABLED, enable);
    for (std::int32_t id : kButtons) items_.enableItem(id, enable);
}

void TaskRowPresenter::startTaskProgress() {
    items_.setItemText(IDC_STATUS, procText_);
    items_.showItem(IDC_DATE, false);
    items_.setItemPos(IDC_PROGRESS, 0);
    items_.showItem(IDC_PROGRESS, true);
    items_.setItemText(IDC_COUNT, countText(0));
    items_.showItem(IDC_COUNT, true);
    view_.selectInList();
    selected_ = true;
    background_ = BACK_SELECTED;
    // The figures are cleared before the timer starts, so the first tick shows 0 and not the end
    // of the previous run.
    itemsDone_ = 0;
    position_ = 0;
    running_ = true;
    view_.startProgressTimer();
}

// Stores the figures without touching a control; values that arrive between two ticks replace each
// other, and the next tick shows the latest.
void TaskRowPresenter::updateTaskProgress(std::int32_t position, std::uint32_t itemsCompleted) {
    position_ = position;
    itemsDone_ = itemsCompleted;
}

void TaskRowPresenter::onTimer() {
    // A tick that still arrives after the run has ended is dropped, so it cannot put older figures
    // over the final count.
    if (!running_) return;
    items_.setItemPos(IDC_PROGRESS, position_);
    items_.setItemText(IDC_COUNT, countText(itemsDone_));
}

void TaskRowPresenter::finishTaskProgress(std::int64_t finishTime, std::uint32_t itemsCompleted) {
    items_.setItemText(IDC_STATUS, updateText_);
    items_.showItem(IDC_PROGRESS, false);
    // The main window hears of the result before the date and count are written, so if its handler
    // refreshes this row, the run's own values below still have the last word.
    requests_.onItemSyncResult(_UI_ITEM_RESULT{taskName_, finishTime, static_cast<std::int32_t>(itemsCompleted)});
    items_.setItemText(IDC_DATE, dateText(finishTime));
    items_.setItemText(IDC_COUNT, countText(itemsCompleted));
    items_.showItem(IDC_DATE, true);
    items_.showItem(IDC_COUNT, true);
    view_.stopProgressTimer();
    running_ = false;
}

void TaskRowPresenter::onTaskFinished() {
    _DUVA_TASK_RESULT result;
    // finishTaskProgress also stops the timer and clears running_, so this path needs no more
    // cleanup.
    if (env_.popResult(result)) return finishTaskProgress(result.finishTime, result.itemsCompleted);
    // No result to report: the main window is told nothing, the row only stops showing a run.
    LOG_FAILED(u" (CItemDlg::onTaskFinished)", E_FAIL);
    items_.setItemText(IDC_STATUS, updateText_);
    items_.showItem(IDC_PROGRESS, false);
    // The date control was only hidden at the start of the run, so it comes back with the text it
    // had before.
    items_.showItem(IDC_DATE, true);
    view_.stopProgressTimer();
    running_ = false;
}
