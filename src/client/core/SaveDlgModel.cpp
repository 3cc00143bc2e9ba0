/*
 * Runs the extract window: it turns the restore points' pairs into list rows, lets the user tick
 * them and hands the ticked items to the engine. setRestoreInfo must come before initDialog, which
 * reads the time, task and points it stored. While extracting_ is set, ticking and a second
 * extract are barred; Stop and a power resume only ask the engine to end, and finishSave, reached
 * through onMessage, brings the window back to idle. rows_ and the list share one row number, so
 * both must grow together.
 */
#include "client/core/SaveDlgModel.h"

#include <algorithm>

#include "client/core/ExtractDestination.h"
#include "common/log/DebugLog.h"
#include "engine/interfaces/SyncMessages.h"
#include "engine/syncmgr/RunValues.h"
#include "engine/syncmgr/SyncManager.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/text/DateText.h"
#include "platform/text/Format.h"
#include "platform/window/PromptService.h"
#include "ui/core/PowerEvents.h"

namespace pw = platform::window;

namespace {


// The column that names the source item's name and its time, by data type.
std::pair<const char16_t*, const char16_t*> itemColumns(std::uint32_t dataType) {
    if (dataType == DATA_TYPE_FILE) return {u"DLG_SAVE_LIST1", u"DLG_SAVE_LIST2"};
    if (dataType == DATA_TYPE_EMAIL) return {u"DLG_SAVE_LIST3", u"DLG_SAVE_LIST4"};
    // Any other data type gets null keys, which initDialog turns into empty captions.
    return {nullptr, nullptr};
}

} // namespace

SaveDlgModel::SaveDlgModel(IDialogItems& items, FolderChooser chooser, const dataio::icons::FolderIconContext& context)
    : items_(items), chooser_(std::move(chooser)), context_(context) {}

SaveDlgModel::~SaveDlgModel() { stopRun(); }

// extracting_ is cleared before the engine is told, so a second call, such as the destructor's
// after the window's own, does nothing.
void SaveDlgModel::stopRun() {
    if (!extracting_ || !engine_) return;
    extracting_ = false;
    engine_->stopSave();
}

void SaveDlgModel::setRestoreInfo(std::int64_t pointTime, const RestorePointList& points, const _DUVA_TASK_DATA& task,
                                  CSyncManager& engine) {
    pointTime_ = pointTime;
    // The caller may pass points_ itself; there is then nothing to copy.
    if (&points != &points_) points_ = points;
    task_ = task;
    // Only the address is kept, so the engine must stay alive as long as an extract can start or
    // run.
    engine_ = &engine;
}

const std::u16string& SaveDlgModel::text(std::u16string_view key) const { return texts_.text(key); }

HRESULT SaveDlgModel::loadUIStrings() {
    constexpr const char16_t* kMethod = u" (CSaveDialog::loadUIStrings)";
    // The title is read on its own first, so it is already set if a later text cannot be read.
    RETURN_IF_FAILED(kMethod, texts_.load({u"DLG_SAVE_TITLE"}, kMethod));
    title_ = text(u"DLG_SAVE_TITLE");
    // The guide is a format with one text: read as such, never trusted with more.
    RETURN_IF_FAILED(kMethod, CIniFileMgr::getInstance()->readFormat(strings_.section(), u"DLG_SAVE_GUIDE", "s",
                                                                     guideFormat_));
    return texts_.load({u"DLG_SAVE_RESTORE_TIME", u"DLG_SAVE_LIST1", u"DLG_SAVE_LIST2", u"DLG_SAVE_LIST3",
                        u"DLG_SAVE_LIST4", u"DLG_SAVE_LIST5", u"DLG_SAVE_LIST6", u"DLG_SAVE_LIST7", u"DLG_SAVE_LIST8",
                        u"DLG_SAVE_LIST_TEXT1", u"DLG_SAVE_LIST_TEXT2", u"DLG_SAVE_LIST_TEXT3",
                        u"DLG_SAVE_BTN_EXTRACT", u"DLG_SAVE_BROWSE", u"DLG_SAVE_LOADING", u"DLG_SAVE_FAILED",
                        u"DLG_SAVE_SUCCESS", u"DLG_SAVE_EMPTY", u"DLG_SAVE_STOP", u"DLG_SAVE_S3S4_DESC",
                        u"DLG_SAVE_MSG_INVALIDPATH"},
                       kMethod);
}

void SaveDlgModel::initDialog(IReportList& list) {
    list_ = &list;
    // The result is not checked: the window opens even when texts are missing, and text() gives an
    // empty one for a key not read.
    loadUIStrings();
    items_.setItemText(IDC_GUIDE, platform::format(guideFormat_, platform::localeDateTimeText(pointTime_)));
    items_.setItemText(IDC_EXTRACT, text(u"DLG_SAVE_BTN_EXTRACT"));
    items_.setItemText(IDC_STOP, text(u"DLG_SAVE_STOP"));
    items_.setItemPos(IDC_PROGRESS, 0);
    items_.showItem(IDC_PROGRESS, true);
    items_.showItem(IDC_STATUS, false);
    items_.enableItem(IDC_FOOTER_MIDDLE, false);

    const auto [nameKey, timeKey] = itemColumns(task_.dataType);
    // Marks 0, 1 and 2 are passed to setCellImage as they are, so the images stand in the order of
    // Mark.
    list_->setImageList({271, 273, 277});
    // The columns follow the COL_ constants and the order of the cells in addRows; change all
    // three together.
    list_->addColumn(u"Source folder", 0);
    list_->addColumn(text(u"DLG_SAVE_RESTORE_TIME"), 20);
    list_->addColumn(nameKey ? text(nameKey) : std::u16string(), 15);
    list_->addColumn(timeKey ? text(timeKey) : std::u16string(), 10);
    list_->addColumn(text(u"DLG_SAVE_LIST5") + u"(KB)", 10);
    list_->addColumn(text(u"DLG_SAVE_LIST6"), 20);
    list_->addColumn(text(u"DLG_SAVE_LIST7"), 15);
    list_->addColumn(text(u"DLG_SAVE_LIST8"), 10);
    for (const CRestorePoint& point : points_) addRows(point);
    // With 3 rows of which 3 cannot be extracted, Extract is disabled; an empty list gives 0 and 0
    // and disables it too.
    items_.enableItem(IDC_EXTRACT, cannotCount_ != rowCount());
    items_.enableItem(IDC_STOP, false);
}

// Adds a row for each create, delete or overwrite pair that is not a folder. A point whose pairs
// cannot be read is logged and adds none, so the other points still show.
void SaveDlgModel::addRows(const CRestorePoint& point) {
    SyncPairList pairs;
    if (FAILED(LOG_IF_FAILED(u" (CSaveDialog::OnInitDialog)", point.getItemPairList(pairs)))) return;
    const std::u16string pointDate = platform::localeDateTimeText(point.creationTime());
    for (const _DUVA_SYNC_PAIR& pair : pairs) {
        if (pair.folder != 0) continue;
        const char16_t* history = nullptr;
        const char16_t* toBe = nullptr;
        std::int32_t mark = MARK_TICKED;
        switch (pair.action) {
        // The pairs undo what a run did: a create here stands for an item that was deleted, so its
        // saved copy can be extracted.
        case SYNC_ACTION_CREATE:
            history = u"DLG_SAVE_LIST_TEXT2";
            toBe = u"DLG_SAVE_LIST_TEXT1";
            break;
        // Undoing a creation deletes the item, so there is no saved copy; the row is shown for its
        // history only.
        case SYNC_ACTION_DELETE:
            history = u"DLG_SAVE_LIST_TEXT1";
            toBe = u"DLG_SAVE_LIST_TEXT2";
            mark = MARK_CANNOT;
            break;
        case SYNC_ACTION_OVERWRITE:
            history = toBe = u"DLG_SAVE_LIST_TEXT3";
            break;
        default:
            // Any other action adds neither a row nor a count, which keeps cannotCount_ comparable
            // with rowCount().
            continue;
        }
        const _DUVA_SYNC_ITEM& source = pair.source;
        // The size is shown in whole kilobytes: the shift by 10 divides by 1024 and drops the
        // rest, so 1535 bytes show as 1 and 1000 as 0.
        const std::int32_t row = list_->appendRow(
            {source.fullPath, pointDate, source.name, platform::localeDateTimeText(unixSecondsOf(source.time)),
             platform::format(u"%ld", static_cast<long long>(source.size >> 10)), pair.target.fullPath, text(history),
             text(toBe)});
        list_->setCellImage(row, COL_POINT, mark);
        // Stored for each appended row, so that a clicked row number finds its own item here.
        rows_.push_back(Row{source, mark});
        if (mark == MARK_CANNOT) ++cannotCount_;
    }
}

// Gives -1, a value no Mark has, for a row outside the list.
std::int32_t SaveDlgModel::mark(std::int32_t row) const {
    return row >= 0 && row < rowCount() ? rows_[static_cast<std::size_t>(row)].mark : -1;
}

void SaveDlgModel::onMessage(const pw::Message& msg) {
    switch (msg.message) {
    case WM_SYNC_SAVE_FINISHED:
        finishSave(static_cast<std::int32_t>(msg.wParam));
        break;
    case WM_SYNC_SAVE_PROGRESS:
        updateSaveProgress(static_cast<std::int32_t>(msg.wParam), msg.lParam);
        break;
    case pw::WM_POWERBROADCAST:
        onPowerEvent(msg.wParam);
        break;
    default:
        break;
    }
}

// Ticks are frozen during an extract, since the chosen items were already handed over at its
// start.
void SaveDlgModel::onListClick(std::int32_t row, std::int32_t column) {
    if (extracting_ || column != COL_POINT || row < 0 || row >= rowCount()) return;
    Row& r = rows_[static_cast<std::size_t>(row)];
    if (r.mark == MARK_CANNOT) return;
    r.mark = r.mark == MARK_TICKED ? MARK_UNTICKED : MARK_TICKED;
    list_->setCellImage(row, COL_POINT, r.mark);
}

void SaveDlgModel::onCommand(std::int32_t id) {
    if (id == IDC_EXTRACT && !extracting_)
        extract();
    else if (id == IDC_STOP && extracting_)
        stop();
}

void SaveDlgModel::setStatus(std::u16string_view key) {
    items_.setItemText(IDC_STATUS, text(key));
    items_.showItem(IDC_STATUS, true);
}

// Everything that can turn the request down without a run comes before extracting_ is set: nothing
// ticked, no folder chosen, a folder that is refused.
void SaveDlgModel::extract() {
    std::vector<_DUVA_SYNC_ITEM> chosen;
    for (const Row& row : rows_)
        if (row.mark == MARK_TICKED) chosen.push_back(row.item);
    if (chosen.empty()) {
        items_.showItem(IDC_PROGRESS, false);
        setStatus(u"DLG_SAVE_EMPTY");
        return;
    }
    // Without a chooser the folder stays empty, which counts as cancelled.
    const std::u16string folder = chooser_ ? chooser_(text(u"DLG_SAVE_BROWSE")) : std::u16string();
    if (folder.empty()) return;
    std::u16string destination;
    if (FAILED(extractDestination(folder, context_, destination))) {
        strings_.showUIMessage(window_, u"DLG_SAVE_MSG_INVALIDPATH", pw::MB_OK | pw::MB_ICONEXCLAMATION);
        return;
    }
    // The extracting state is in place before the engine starts; a failed start takes it back
    // below.
    extracting_ = true;
    items_.showItem(IDC_STATUS, false);
    items_.setItemPos(IDC_PROGRESS, 0);
    items_.showItem(IDC_PROGRESS, true);
    items_.enableItem(IDC_EXTRACT, false);
    items_.enableItem(IDC_STOP, true);
    const HRESULT hr = engine_->startSave(this, task_, chosen, destination);
    if (FAILED(hr)) {
        // No run: nothing would end the extracting state.
        LOG_FAILED(u" (CSaveDialog::OnBnClickedExtract)", hr);
        extracting_ = false;
        toIdle();
        strings_.showErrorMessage(window_, hr);
        return;
    }
    // Kept only after a successful start, so a failed one leaves the earlier destination in place.
    destination_ = destination;
}

// Resets the pause event to hold the worker; without an event there is nothing to do.
void SaveDlgModel::holdWorker() {
    if (auto ev = pauseEvent()) ev->reset();
}

void SaveDlgModel::stop() {
    // Extracting stays set until the run's end arrives.
    stopRequested_ = true;
    // Closing is blocked for the length of the stopSave call, so the window cannot go while the
    // engine is being stopped.
    items_.setCloseBlocked(true);
    items_.enableItem(IDC_STOP, false);
    holdWorker();
    engine_->stopSave();
    items_.setCloseBlocked(false);
}

HRESULT SaveDlgModel::updateSaveProgress(std::int32_t position, std::intptr_t) {
    // Positions outside 0 to 10000 are clamped: 10250 shows as 10000.
    items_.setItemPos(IDC_PROGRESS, std::clamp(position, 0, 10000));
    return S_OK;
}

void SaveDlgModel::toIdle() {
    items_.showItem(IDC_PROGRESS, false);
    // Extract comes back under the same condition as in initDialog.
    items_.enableItem(IDC_EXTRACT, cannotCount_ != rowCount());
    items_.enableItem(IDC_STOP, false);
}

HRESULT SaveDlgModel::finishSave(std::int32_t success) {
    // The notice is shown while extracting_ is still set, so an Extract command handled while the
    // box is open cannot start another run.
    if (stoppedByPower_) {
        strings_.showUIMessage(window_, u"DLG_SAVE_S3S4_DESC", pw::MB_OK | pw::MB_ICONEXCLAMATION);
        stoppedByPower_ = false;
    }
    extracting_ = false;
    // A stopped extract left items out, whatever its log says.
    setStatus(success && !stopRequested_ ? u"DLG_SAVE_SUCCESS" : u"DLG_SAVE_FAILED");
    // Cleared only after the status is chosen; left set, it would make the next successful extract
    // read as failed.
    stopRequested_ = false;
    toIdle();
    return S_OK;
}

void SaveDlgModel::onCancel() {
    // The engine was given this object as its interface, so the run is stopped before the dialog
    // ends.
    if (extracting_) stop();
    items_.endDialog(pw::IDCANCEL);
}

// A suspend only holds the worker. The run is given up on resume, where finishSave then explains
// why.
void SaveDlgModel::onPowerEvent(std::uintptr_t event) {
    if (event == PBT_APMSUSPEND) {
        holdWorker();
    } else if (event == PBT_APMRESUMECRITICAL || event == PBT_APMRESUMEAUTOMATIC) {
        if (!extracting_) {
            // No run to stop: the worker's event must not stay reset.
            if (auto ev = pauseEvent()) ev->set();
            return;
        }
        items_.setCloseBlocked(true);
        items_.enableItem(IDC_EXTRACT, false);
        items_.enableItem(IDC_STOP, false);
        // Both flags are set before stopSave, so finishSave finds them however soon it comes: one
        // brings the power notice, the other the failed status.
        stoppedByPower_ = true;
        stopRequested_ = true;
        engine_->stopSave();
        items_.setCloseBlocked(false);
    }
}
