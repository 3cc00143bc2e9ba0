/*
 * Drives the restore window from two sides: a loader thread that reads the restore points, and the
 * engine that applies them. The loader leaves its list under a mutex and posts a message;
 * onMessage takes it on the window's thread and fills the rows. A restore goes through restore,
 * then progress and point messages, and ends in finishRestore, which puts the window back into its
 * start state. The flags restoring_, startMode_ and stopRequested_ link these steps, so their
 * order matters. setTaskInfo and setWindow have to come before initDialog, because the loader uses
 * the task number and the window.
 */
#include "client/core/RestoreDlgModel.h"

#include <algorithm>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "engine/interfaces/SyncMessages.h"
#include "engine/syncmgr/RunValues.h"
#include "engine/syncmgr/SyncManager.h"
#include "engine/syncmgr/TaskLock.h"
#include "platform/text/DateText.h"
#include "platform/text/Format.h"
#include "platform/window/PromptService.h"
#include "platform/window/Window.h"
#include "ui/core/DpiState.h"
#include "ui/core/PowerEvents.h"

namespace pw = platform::window;

namespace {


HRESULT loadFromStore(RestorePointList& points, std::uint32_t taskNo) {
    return CRestorePoint::loadRestorePoint(points, taskNo);
}

} // namespace

RestoreDlgModel::RestoreDlgModel(IDialogItems& items, PointLoader loader)
    : items_(items), loader_(loader ? std::move(loader) : PointLoader(loadFromStore)) {}

RestoreDlgModel::~RestoreDlgModel() { stopRun(); }

void RestoreDlgModel::stopRun() {
    // restoring_ is cleared first, so a second call, such as the destructor's after the window's,
    // does not ask the engine to stop again. The wait for the loader is made in either case,
    // because that thread works on this object.
    if (restoring_ && engine_) {
        restoring_ = false;
        stopRequested_ = true;
        engine_->stopRestore();
    }
    waitForLoader();
}

void RestoreDlgModel::setTaskInfo(const _DUVA_TASK_DATA& task, CSyncManager& engine, std::uint32_t taskNo) {
    task_ = task;
    // Only the address is kept, so the engine has to outlive this model.
    engine_ = &engine;
    taskNo_ = taskNo;
}

const std::u16string& RestoreDlgModel::text(std::u16string_view key) const { return texts_.text(key); }

HRESULT RestoreDlgModel::loadUIStrings() {
    // Only the two value texts that fit this task are loaded, so the same keys must be used again
    // below when the fields are filled.
    const std::u16string_view typeKey =
        task_.dataType == DATA_TYPE_EMAIL ? u"DLG_RESTORE_DATA_TYPE_EMAIL" : u"DLG_RESTORE_DATA_TYPE_FILE";
    const std::u16string_view transferKey =
        task_.transferType == TRANSFER_TYPE_REMOTE ? u"DLG_RESTORE_TRANSFER_TYPE_P2P" : u"DLG_RESTORE_TRANSFER_TYPE_LOCAL";
    const HRESULT hr = texts_.load(
        {u"DLG_RESTORE_TITLE", u"DLG_RESTORE_GUIDE", u"DLG_RESTORE_TASKNAME", u"DLG_RESTORE_DATA_TYPE",
         u"DLG_RESTORE_TRANSFER_TYPE", u"DLG_RESTORE_FOLDER1", u"DLG_RESTORE_FOLDER2", u"DLG_RESTORE_LIST1",
         u"DLG_RESTORE_LIST2", u"DLG_RESTORE_LIST3", u"DLG_RESTORE_BTN_DETAIL", u"DLG_RESTORE_MSG1",
         u"DLG_RESTORE_FAILED", u"DLG_RESTORE_SUCCESS", u"DLG_RESTORE_S3S4_DESC", u"DLG_RESTORE_STOP", typeKey,
         transferKey},
        u" (CRestoreDialog::loadUIStrings)");
    // The title is set before the result is tested, so it is assigned even when loading fails; the
    // controls are then left untouched.
    title_ = text(u"DLG_RESTORE_TITLE");
    if (FAILED(hr)) return hr;
    items_.setItemText(IDC_GUIDE, text(u"DLG_RESTORE_GUIDE"));
    const std::pair<std::int32_t, std::u16string_view> labels[] = {
        {IDC_LABEL_TASKNAME, u"DLG_RESTORE_TASKNAME"}, {IDC_LABEL_DATA_TYPE, u"DLG_RESTORE_DATA_TYPE"},
        {IDC_LABEL_TRANSFER, u"DLG_RESTORE_TRANSFER_TYPE"}, {IDC_LABEL_FOLDER1, u"DLG_RESTORE_FOLDER1"},
        {IDC_LABEL_FOLDER2, u"DLG_RESTORE_FOLDER2"}};
    for (const auto& [id, key] : labels) items_.setItemText(id, text(key) + u":");
    items_.setItemText(IDC_DETAIL, text(u"DLG_RESTORE_BTN_DETAIL"));
    items_.setItemText(IDC_RESTORE, text(u"DLG_RESTORE_TITLE"));
    items_.setItemText(IDC_TASKNAME, task_.taskName);
    items_.setItemText(IDC_DATA_TYPE, text(typeKey));
    items_.setItemText(IDC_TRANSFER, text(transferKey));
    items_.setItemText(IDC_FOLDER1, task_.folder1);
    items_.setItemText(IDC_FOLDER2, task_.folder2);
    return S_OK;
}

RestoreDlgModel::GuideFont RestoreDlgModel::guideFont(std::u16string_view uiFile, std::int32_t dpiY) {
    // German at 96 dpi gets MediumBold, at 120 dpi Light; a file other than these two gets
    // LargeBold at any dpi.
    if (uiFile == u"UIStrings/DEU.ini" || uiFile == u"UIStrings/FRA.ini")
        return dpiY <= 96 ? GuideFont::MediumBold : GuideFont::Light;
    return GuideFont::LargeBold;
}

std::int32_t RestoreDlgModel::valueLeft(std::int32_t labelLeft, std::int32_t labelTextWidth, std::int32_t dpiX) {
    // A label at 20 with a text width of 100 at 144 dpi: the gap is 8 * 144 / 96 = 12, so the
    // value begins at 132.
    return labelLeft + labelTextWidth + mulDiv(8, dpiX, 96);
}

void RestoreDlgModel::initDialog(IReportList& list) {
    list_ = &list;
    loadUIStrings();
    items_.setItemPos(IDC_PROGRESS, 0);
    items_.showItem(IDC_PROGRESS, false);
    list_->addColumn(text(u"DLG_RESTORE_LIST1"), 40);
    list_->addColumn(text(u"DLG_RESTORE_LIST2"), 40);
    list_->addColumn(text(u"DLG_RESTORE_LIST3"), 20);
    items_.enableItem(IDC_DETAIL, false);
    items_.enableItem(IDC_RESTORE, false);
    items_.enableItem(IDC_FOOTER_MIDDLE, false);
    items_.showItem(IDC_STATUS, false);
    // Started last, when the list and its columns exist. If the thread cannot start, loaded_ stays
    // false, clicks on the list are ignored, and Detail and Restore stay disabled.
    const std::uint32_t err = loaderThread_.start([this] { loadRestorePoints(); });
    if (err != 0) LOG_FAILED(u" (CRestoreDialog::OnInitDialog)", hresultFromWin32(err));
}

void RestoreDlgModel::waitForLoader() { loaderThread_.waitServingMessages(); }

// The loader thread ------------------------------------------------------------------------

HRESULT RestoreDlgModel::loadRestorePoints() {
    auto points = std::make_unique<RestorePointList>();
    // A task without points has an empty list; the store says why.
    const HRESULT hr = loader_(*points, taskNo_);
    {
        std::lock_guard<std::mutex> lock(handOverMutex_);
        // The list is handed over before the message is posted, so the window finds it when the
        // message arrives. The message carries no pointer; a list that is never fetched is still
        // owned by handOver_. A failed load hands over its list too.
        handOver_ = std::move(points);
    }
    pw::postMessage(window_, WM_RESTORE_POINTS_LOADED, 0, 0);
    return hr;
}

// The window thread ------------------------------------------------------------------------

void RestoreDlgModel::fillRows(RestorePointList points) {
    points_ = std::move(points);
    rows_.clear();
    list_->deleteAllRows();
    for (const CRestorePoint& point : points_) {
        // A point without files gets no row but stays in points_. Row numbers are therefore no
        // index into points_, and each row keeps the key of its point instead.
        if (point.fileCount() == 0) continue;
        const std::int32_t row = list_->appendRow(
            {platform::localeDateTimeText(point.creationTime()),
             platform::format(u"%ld", static_cast<long long>(point.fileCount())),
             platform::format(u"%ld MB", static_cast<long long>((point.localBytes() + point.remoteBytes()) >> 20))});
        list_->setRowData(row, point.creationTime());
        rows_.push_back(Row{RestorePointKey::of(point)});
    }
    loaded_ = true;
}

void RestoreDlgModel::onMessage(const pw::Message& msg) {
    switch (msg.message) {
    case WM_RESTORE_POINTS_LOADED: {
        std::unique_ptr<RestorePointList> points;
        {
            std::lock_guard<std::mutex> lock(handOverMutex_);
            points = std::move(handOver_);
        }
        // The lock is already released here, so filling the list does not hold up the loader. A
        // message that finds no list waiting changes nothing.
        if (points) fillRows(std::move(*points));
        break;
    }
    case WM_SYNC_RESTORE_FINISHED:
        finishRestore(static_cast<std::int32_t>(msg.wParam));
        break;
    case WM_SYNC_RESTORE_PROGRESS:
        updateRestoreProgress(static_cast<std::int32_t>(msg.wParam));
        break;
    case WM_SYNC_RESTORE_POINT_DONE:
        // The cast to 32 bits leaves the high half 0, which tells removeRestorePointItem to
        // compare low halves only.
        removeRestorePointItem(static_cast<std::int64_t>(static_cast<std::uint32_t>(msg.wParam)));
        break;
    case pw::WM_POWERBROADCAST:
        onPowerEvent(msg.wParam);
        break;
    default:
        break;
    }
}

void RestoreDlgModel::select(std::int32_t row) {
    // Any row outside the list means no selection: with 3 rows, 2 is kept while 3 and -1 both
    // become -1, which also disables the two buttons.
    selected_ = row >= 0 && row < static_cast<std::int32_t>(rows_.size()) ? row : -1;
    list_->selectRow(selected_);
    items_.enableItem(IDC_DETAIL, selected_ >= 0);
    items_.enableItem(IDC_RESTORE, selected_ >= 0);
}

void RestoreDlgModel::onListClick(std::int32_t row) {
    // While a restore runs the selection must stay with its point, so clicks are ignored.
    if (restoring_ || !loaded_) return;
    select(row);
}

void RestoreDlgModel::onCommand(std::int32_t id) {
    if (id == IDC_RESTORE) {
        // One button serves as both Restore and Stop; startMode_ changes together with its caption
        // in restore and finishRestore.
        if (startMode_)
            restore();
        else
            stop();
    } else if (id == IDC_DETAIL) {
        detail();
    }
}

void RestoreDlgModel::setStatus(std::u16string_view key) {
    items_.setItemText(IDC_STATUS, text(key));
    items_.showItem(IDC_STATUS, true);
}

void RestoreDlgModel::restore() {
    constexpr const char16_t* kMethod = u" (CRestoreDialog::OnBnClickedRestore)";
    // This can happen although select disables the button: after a stopped restore finishRestore
    // enables it with no row selected.
    if (selected_ < 0) {
        strings_.showUIMessage(window_, u"DLG_RESTORE_MSG1", pw::MB_OK | pw::MB_ICONINFORMATION);
        return;
    }
    // A task that another run holds (a scheduled client, say) is not restored under it.
    std::shared_ptr<void> probe;
    HRESULT hr = takeTaskLock(task_.taskName, probe);
    // The lock is only tried and is let go before the engine starts; the probe must not hold it
    // during the run.
    probe.reset();
    if (hr == E_ALREADY_EXISTS) hr = E_SYNC_BUSY;
    RestorePointList chosen;
    if (SUCCEEDED(hr)) chosen = pointsFrom(points_, rows_[static_cast<std::size_t>(selected_)].key);
    if (SUCCEEDED(hr)) hr = engine_->startRestore(this, task_, chosen);
    if (FAILED(hr)) {
        LOG_FAILED(kMethod, hr);
        strings_.showErrorMessage(window_, hr);
        return;
    }
    // Nothing in the window has changed up to here, so a refused start leaves it ready for another
    // try. From here on applying_ tells removeRestorePointItem which points can be reported.
    applying_ = std::move(chosen);
    restoring_ = true;
    updateRestoreProgress(0);
    items_.showItem(IDC_STATUS, false);
    items_.setFocusItem(IDC_LIST);
    list_->selectRow(selected_);
    items_.enableItem(IDC_DETAIL, false);
    startMode_ = false;
    items_.setItemText(IDC_RESTORE, text(u"DLG_RESTORE_STOP"));
}

void RestoreDlgModel::holdWorker() {
    // Does nothing when there is no pause event.
    if (auto ev = pauseEvent()) ev->reset();
}

void RestoreDlgModel::stop() {
    items_.setCloseBlocked(true);
    items_.enableItem(IDC_RESTORE, false);
    items_.setFocusItem(IDC_LIST);
    list_->selectRow(selected_);
    // Set before the engine is told to stop, so that finishRestore shows the run as failed and
    // enables the buttons again, whatever success value it gets.
    stopRequested_ = true;
    holdWorker();
    engine_->stopRestore();
    items_.setCloseBlocked(false);
}

void RestoreDlgModel::detail() {
    if (selected_ < 0) {
        strings_.showUIMessage(window_, u"DLG_RESTORE_MSG1", pw::MB_OK | pw::MB_ICONINFORMATION);
        return;
    }
    // The key and the list are copies, so the opener does not work on rows_ or points_ directly.
    const RestorePointKey key = rows_[static_cast<std::size_t>(selected_)].key;
    const RestorePointList chosen = pointsFrom(points_, key);
    if (openDetail_) openDetail_(key.creationTime, chosen);
    items_.setFocusItem(IDC_LIST);
    list_->selectRow(selected_);
}

HRESULT RestoreDlgModel::updateRestoreProgress(std::int32_t position) {
    // The position runs from 0 to 10000; 12000 is shown as 10000 and -5 as 0.
    items_.setItemPos(IDC_PROGRESS, std::clamp(position, 0, 10000));
    items_.showItem(IDC_PROGRESS, true);
    return S_OK;
}

HRESULT RestoreDlgModel::removeRestorePointItem(std::int64_t pointTime) {
    // A time of 5 also matches a point created at 0x100000005, because their low halves are equal.
    // A time with a nonzero high half has to match in full.
    const bool lowHalfOnly = (static_cast<std::uint64_t>(pointTime) >> 32) == 0;
    auto same = [&](const CRestorePoint& p) {
        return p.creationTime() == pointTime ||
               (lowHalfOnly && static_cast<std::uint32_t>(p.creationTime()) == static_cast<std::uint32_t>(pointTime));
    };
    // The engine applies the points in the order it was given them and reports each one.
    auto applied = std::find_if(applying_.begin(), applying_.end(), same);
    if (applied == applying_.end()) return S_OK;
    // The key is copied before the erase, which ends the life of the point it is taken from.
    // Removing the point also lets a second one with the same low half be found by the next
    // report.
    const RestorePointKey key = RestorePointKey::of(*applied);
    applying_.erase(applied);
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].key.creationTime != key.creationTime || rows_[row].key.description != key.description) continue;
        list_->deleteRow(static_cast<std::int32_t>(row));
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
        if (selected_ == static_cast<std::int32_t>(row))
            selected_ = -1;
        else if (selected_ > static_cast<std::int32_t>(row))
            --selected_;
        break;
    }
    // Done even when no row was found, as with a point that has no files.
    points_.remove_if([&](const CRestorePoint& p) { return key.matches(p); });
    return S_OK;
}

HRESULT RestoreDlgModel::finishRestore(std::int32_t success) {
    // restoring_ is still true while this message is shown, so clicks on the list go on being
    // ignored.
    if (stoppedByPower_) {
        strings_.showUIMessage(window_, u"DLG_RESTORE_S3S4_DESC", pw::MB_OK | pw::MB_ICONEXCLAMATION);
        stoppedByPower_ = false;
    }
    items_.showItem(IDC_STATUS, true);
    items_.showItem(IDC_PROGRESS, false);
    selected_ = -1;
    list_->selectRow(-1);
    // After a stop the buttons are enabled at once, though nothing is selected; pressing one then
    // asks for a choice. After a run that ended by itself they wait for a new selection.
    if (stopRequested_) {
        setStatus(u"DLG_RESTORE_FAILED");
        items_.enableItem(IDC_DETAIL, true);
        items_.enableItem(IDC_RESTORE, true);
    } else {
        setStatus(success ? u"DLG_RESTORE_SUCCESS" : u"DLG_RESTORE_FAILED");
        items_.enableItem(IDC_DETAIL, false);
        items_.enableItem(IDC_RESTORE, false);
    }
    startMode_ = true;
    items_.setItemText(IDC_RESTORE, text(u"DLG_RESTORE_TITLE"));
    restoring_ = false;
    // Cleared only after the branch above has read it, so the next run starts without an old stop
    // request.
    stopRequested_ = false;
    applying_.clear();
    return S_OK;
}

void RestoreDlgModel::onCancel() {
    if (restoring_) {
        items_.setCloseBlocked(true);
        items_.enableItem(IDC_RESTORE, false);
        holdWorker();
        engine_->stopRestore();
        items_.setCloseBlocked(false);
    }
    // The loader must have ended before the dialog goes, since it still writes to this object and
    // posts to its window.
    waitForLoader();
    items_.endDialog(pw::IDCANCEL);
}

void RestoreDlgModel::onPowerEvent(std::uintptr_t event) {
    if (event == PBT_APMSUSPEND) {
        // Suspend only holds the worker; the restore is stopped on resume.
        if (restoring_) holdWorker();
    } else if (event == PBT_APMRESUMECRITICAL || event == PBT_APMRESUMEAUTOMATIC) {
        if (!restoring_) return;
        items_.setCloseBlocked(true);
        stopRequested_ = true;
        items_.enableItem(IDC_DETAIL, false);
        items_.enableItem(IDC_RESTORE, false);
        items_.setFocusItem(IDC_LIST);
        list_->selectRow(selected_);
        // Both flags are set before the stop, so finishRestore first shows the message about the
        // power event and then treats the run as stopped.
        stoppedByPower_ = true;
        engine_->stopRestore();
        items_.setCloseBlocked(false);
    }
}
