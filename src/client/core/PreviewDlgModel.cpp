/*
 * Drives the preview window from the first comparison to the end of the run that may follow.
 * initDialog starts the preview; its finish message fills the list with a row for each task and
 * operation and enables the start button. start() tells the engine which rows are ticked and
 * launches the run, whose progress messages update marks, counters and bar until its own finish
 * message arrives. state_ decides which clicks count, rows_ runs parallel to the list, and an
 * event holds the worker while a stop question is open.
 */
#include "client/core/PreviewDlgModel.h"

#include <algorithm>

#include "client/core/PreviewHost.h"
#include "common/log/DebugLog.h"
#include "engine/interfaces/SyncMessages.h"
#include "engine/interfaces/SyncNotifyQueue.h"
#include "engine/syncmgr/RunValues.h"
#include "engine/syncmgr/SyncManager.h"
#include "platform/text/Format.h"
#include "platform/window/PromptService.h"
#include "ui/core/PowerEvents.h"

namespace pw = platform::window;

namespace {

// The operation of a pair's action: its text and its summary row; no text for actions that show
// no row.
struct Operation {
    const char16_t* key = nullptr;
    std::int32_t kind = -1;
};

// The asking variants share the text and row of the plain action: a deletion that will be asked
// about still counts as a deletion.
Operation operationOf(std::int32_t action) {
    switch (action) {
    case SYNC_ACTION_CREATE: return {u"DLG_PREIVEW_CREATE", PreviewDlgModel::SUM_CREATE};
    case SYNC_ACTION_DELETE:
    case SYNC_ACTION_ASK_DELETE: return {u"DLG_PREVIEW_DELETE", PreviewDlgModel::SUM_DELETE};
    case SYNC_ACTION_OVERWRITE:
    case SYNC_ACTION_ASK_OVERWRITE:
    case SYNC_ACTION_ASK_OVERWRITE_BOTH_WAYS: return {u"DLG_PREVIEW_OVERWRITE", PreviewDlgModel::SUM_OVERWRITE};
    default: return {};
    }
}

std::u16string number(std::uint32_t n) { return platform::format(u"%d", n); }

} // namespace

PreviewDlgModel::PreviewDlgModel(IDialogItems& items, IPreviewHost& host) : items_(items), host_(host) {}

// The engine must not go on working for a window that is gone.
PreviewDlgModel::~PreviewDlgModel() { stopRun(); }

// The flags change before the engine is called, so a second call, or one made from within the
// engine's stop, does nothing.
void PreviewDlgModel::stopRun() {
    if (busy_) {
        busy_ = false;
        engine().stopPreview();
    }
    if (state_ == State::Syncing) {
        stopRequested_ = true;
        state_ = State::Done;
        engine().stopPreviewedSync();
    }
}

void PreviewDlgModel::setConflictAskers(DeleteAsker askDelete, OverwriteAsker askOverwrite) {
    askDelete_ = std::move(askDelete);
    askOverwrite_ = std::move(askOverwrite);
}

CSyncManager& PreviewDlgModel::engine() { return host_.syncManager(); }

HRESULT PreviewDlgModel::loadUIStrings() {
    // The keys use two spellings, PREVIEW and PREIVEW. A key has to be spelled here exactly as it
    // is where its text is looked up.
    const HRESULT hr = texts_.load(
        {u"DLG_PREVIEW_TITLE", u"DLG_PREIVEW_GUIDE", u"DLG_PREIVEW_LIST1", u"DLG_PREIVEW_LIST2", u"DLG_PREIVEW_LIST3",
         u"DLG_PREIVEW_LIST4", u"DLG_PREIVEW_LIST5", u"DLG_PREIVEW_CREATE", u"DLG_PREVIEW_DELETE",
         u"DLG_PREVIEW_OVERWRITE", u"DLG_PREVIEW_SUCCESS", u"DLG_PREVIEW_FAILED", u"DLG_PREIVEW_ONGOING",
         u"DLG_PREVIEW_SKIP", u"DLG_PREIVEW_RESULT", u"DLG_PREIVEW_TOTAL", u"DLG_PREIVEW_MSG1", u"DLG_PREIVEW_WAIT",
         u"DLG_PREIVEW_EMPTY", u"DLG_PREIVEW_SUCCESS", u"DLG_PREIVEW_RUN_SUCCESS", u"DLG_PREVIEW_START",
         u"DLG_PREVIEW_STOP", u"DLG_PREIVEW_FAILED", u"DLG_PREVIEW_SYNC_FAILED", u"DLG_PREVIEW_S3S4_DESC",
         u"DLG_PREVIEW_MSG_STOPPREVIEWCONFIRM"},
        u" (CPreviewDlg::loadUIStrings)");
    title_ = text(u"DLG_PREVIEW_TITLE");
    return hr;
}

const std::u16string& PreviewDlgModel::text(std::u16string_view key) const { return texts_.text(key); }

void PreviewDlgModel::initDialog(IReportList& operations, IReportList& summary) {
    list_ = &operations;
    summary_ = &summary;
    loadUIStrings();
    items_.setItemText(IDC_GUIDE, text(u"DLG_PREIVEW_GUIDE"));
    items_.setItemText(IDC_LEGEND_SUCCESS, text(u"DLG_PREVIEW_SUCCESS"));
    items_.setItemText(IDC_LEGEND_FAILED, text(u"DLG_PREVIEW_FAILED"));
    items_.setItemText(IDC_LEGEND_ONGOING, text(u"DLG_PREIVEW_ONGOING"));
    items_.setItemText(IDC_LEGEND_SKIP, text(u"DLG_PREVIEW_SKIP"));
    items_.setItemText(IDC_START, text(u"DLG_PREVIEW_START"));
    items_.setItemPos(IDC_PROGRESS, 0);
    items_.showItem(IDC_PROGRESS, false);
    setStatus(u"DLG_PREIVEW_WAIT");
    // There is nothing to start until the preview has delivered its rows; showPreviewResult
    // enables the button.
    items_.enableItem(IDC_START, false);
    items_.enableItem(IDC_FOOTER_MIDDLE, false);

    list_->setImageList({271, 273, 274, 275, 276, 277});
    // This column stays empty in the rows added here. A task's name goes into the next one, which
    // operation rows leave blank.
    list_->addColumn(u"", 0);
    list_->addColumn(text(u"DLG_PREIVEW_LIST1"), 10);
    list_->addColumn(text(u"DLG_PREIVEW_LIST2"), 15);
    list_->addColumn(text(u"DLG_PREIVEW_LIST3"), 25);
    list_->addColumn(text(u"DLG_PREIVEW_LIST4"), 25);
    list_->addColumn(text(u"DLG_PREIVEW_LIST5"), 25);
    // The skipped column takes the legend's text, as the successful and failed ones do.
    for (const char16_t* key : {u"DLG_PREIVEW_LIST2", u"DLG_PREVIEW_SUCCESS", u"DLG_PREVIEW_FAILED", u"DLG_PREVIEW_SKIP",
                                u"DLG_PREIVEW_RESULT"})
        summary_->addColumn(text(key), 20);
    // The order of these rows must follow the SUM_ numbers, because showCounter addresses a row by
    // its number.
    for (const char16_t* key : {u"DLG_PREIVEW_CREATE", u"DLG_PREVIEW_DELETE", u"DLG_PREVIEW_OVERWRITE", u"DLG_PREIVEW_TOTAL"})
        summary_->appendRow({text(key), u"0", u"0", u"0", u"0"});

    // Set before the host is called, so that a preview which reports back at once is not
    // overwritten by these lines.
    busy_ = true;
    state_ = State::Previewing;
    const HRESULT hr = host_.startPreview(this);
    if (FAILED(hr)) {
        // Nothing will end the preview: say why and leave a window that only closes.
        LOG_FAILED(u" (CPreviewDlg::OnInitDialog)", hr);
        busy_ = false;
        state_ = State::Done;
        setStatus(u"DLG_PREIVEW_FAILED");
        strings_.showErrorMessage(window_, hr);
    }
}

void PreviewDlgModel::setStatus(std::u16string_view key) {
    items_.setItemText(IDC_STATUS, text(key));
    items_.showItem(IDC_STATUS, true);
}

void PreviewDlgModel::setMark(std::int32_t row, std::int32_t mark) {
    // The code decides by the mark in rows_, and the list only displays it, so both are changed
    // together here. The row must exist.
    rows_[static_cast<std::size_t>(row)].mark = mark;
    list_->setCellImage(row, COL_OPERATION, mark);
}

// Gives true when the row was ticked and now carries the processing mark, which is where callers
// end their walk. An unticked row becomes skipped and the walk goes on; rows with any other mark
// are left alone.
bool PreviewDlgModel::walkProcessingMark(std::int32_t row) {
    const std::int32_t m = mark(row);
    if (m != MARK_UNTICKED && m != MARK_TICKED) return false;
    setMark(row, m == MARK_TICKED ? MARK_PROCESSING : MARK_SKIPPED);
    list_->ensureVisible(row);
    return m == MARK_TICKED;
}

std::int32_t PreviewDlgModel::rowOf(std::uint32_t pairId) const {
    auto it = rowOfPair_.find(pairId);
    return it == rowOfPair_.end() ? -1 : it->second;
}

std::int32_t PreviewDlgModel::mark(std::int32_t row) const {
    // A row outside the list gives MARK_NONE, which makes onListClick ignore a click beside the
    // rows.
    return row >= 0 && row < static_cast<std::int32_t>(rows_.size()) ? rows_[static_cast<std::size_t>(row)].mark
                                                                       : MARK_NONE;
}

std::uint32_t PreviewDlgModel::counter(std::int32_t summaryRow, std::int32_t summaryColumn) const {
    // Column 0 of the summary holds the row's name, so the counters begin at column 1. A wrong row
    // or column throws.
    return counters_.at(static_cast<std::size_t>(summaryRow)).at(static_cast<std::size_t>(summaryColumn - 1));
}

void PreviewDlgModel::showCounter(std::int32_t summaryRow, std::int32_t summaryColumn) {
    summary_->setCellText(summaryRow, summaryColumn, number(counter(summaryRow, summaryColumn)));
}

void PreviewDlgModel::count(std::int32_t kind, std::int32_t summaryColumn) {
    // Each result counts twice, under its own operation and in the total, so kind must not be the
    // total row itself.
    for (std::int32_t row : {kind, static_cast<std::int32_t>(SUM_TOTAL)}) {
        ++counters_[static_cast<std::size_t>(row)][static_cast<std::size_t>(summaryColumn - 1)];
        showCounter(row, summaryColumn);
    }
}

// Messages ------------------------------------------------------------------------------------

void PreviewDlgModel::onMessage(const pw::Message& msg) {
    switch (msg.message) {
    case WM_SYNC_PREVIEW_FINISHED:
        onFinishPreview();
        break;
    case WM_SYNC_PREVIEW_PROGRESS: {
        // The message only announces progress; the data comes from the queue, at most one entry
        // per message.
        _DUVA_PAIR_PROGRESS progress;
        if (CSyncNotifyQueue::getInstance()->popPairProgress(progress)) updatePreviewProgress(progress);
        break;
    }
    case WM_SYNC_PREVIEWED_SYNC_FINISHED:
        // The message's wParam is the success flag of the run, 0 for a failure.
        finishPreviewedSync(static_cast<std::int32_t>(msg.wParam));
        break;
    case pw::WM_POWERBROADCAST:
        onPowerEvent(msg.wParam);
        break;
    default:
        break;
    }
}

void PreviewDlgModel::onFinishPreview() {
    CSyncNotifyQueue* queue = CSyncNotifyQueue::getInstance();
    if (!queue) {
        LOG_FAILED(u" (CPreviewDlg::OnFinishPreview)", E_POINTER);
        return;
    }
    // Closing is blocked while the rows are built from the engine's result.
    items_.setCloseBlocked(true);
    const _DUVA_PREVIEW_RESULT result = queue->previewResult();
    addPreviewTasks(result.tasks);
    showPreviewResult(result.success, result.creates, result.deletes, result.overwrites);
    items_.setCloseBlocked(false);
}

HRESULT PreviewDlgModel::addPreviewTasks(TaskContextList* tasks) {
    if (!tasks) return S_OK;
    for (_DUVA_TASK_CONTEXT& context : *tasks) {
        const std::int32_t row = list_->appendRow({u"", context.task.taskName});
        list_->setRowData(row, kTaskRowData);
        // A task row takes an entry as well, so that list row n stays rows_[n].
        rows_.push_back(Row{});
        addPreviewPairs(&context.pairs);
    }
    return S_OK;
}

HRESULT PreviewDlgModel::addPreviewPairs(SyncPairList* pairs) {
    // -1 stands for no enclosing folder row and ends the walks up through folderRow.
    addPairs(*pairs, -1);
    return S_OK;
}

// A folder to be made comes before its contents, which point back to its row. Any other folder
// comes after its contents, which keep the outer folder's row. Below a task at row 0, creating
// folder A with file b puts A at row 1 and b at row 2 with folderRow 1; deleting them puts b at
// row 1 and A at row 2, both with folderRow -1.
void PreviewDlgModel::addPairs(SyncPairList& pairs, std::int32_t folderRow) {
    for (_DUVA_SYNC_PAIR& pair : pairs) {
        const Operation op = operationOf(pair.action);
        if (pair.folder == 0) {
            if (op.key) addPairRow(pair, op.key, op.kind, folderRow);
            continue;
        }
        // A folder that is made or removed is an operation of its own, with its own question.
        if (pair.action == SYNC_ACTION_CREATE) {
            addPairRow(pair, op.key, op.kind, folderRow);
            // addPairRow has just appended the folder, so the last entry is its row.
            addPairs(pair.children, static_cast<std::int32_t>(rows_.size()) - 1);
        } else {
            addPairs(pair.children, folderRow);
            if (op.key) addPairRow(pair, op.key, op.kind, folderRow);
        }
    }
}

void PreviewDlgModel::addPairRow(const _DUVA_SYNC_PAIR& pair, const char16_t* key, std::int32_t kind,
                                 std::int32_t folderRow) {
    const std::u16string& name = pair.source.name.empty() ? pair.target.name : pair.source.name;
    const std::int32_t row = list_->appendRow({u"", u"", text(key), name, pair.source.fullPath, pair.target.fullPath});
    list_->setRowData(row, pair.pairId);
    rows_.push_back(
        Row{true, pair.pairId, MARK_NONE, pair.folder != 0 && pair.action == SYNC_ACTION_CREATE, folderRow, kind});
    // Rows start out ticked, so an untouched list runs in full. setMark writes to rows_, so the
    // entry must have been added before.
    setMark(row, MARK_TICKED);
    // Progress names a pair and not a row; this map leads it back to the row.
    rowOfPair_[pair.pairId] = row;
}

// Climbs through the enclosing folders. With A at row 1, B inside it at 2 and c inside B at 3, row
// 3 climbs to 2 and then 1, so it is inside both. A row is not inside itself. The climb ends
// because a folder's row always comes before the rows that point to it.
bool PreviewDlgModel::inside(std::int32_t row, std::int32_t folderRow) const {
    for (std::int32_t r = rows_[static_cast<std::size_t>(row)].folderRow; r >= 0; r = rows_[static_cast<std::size_t>(r)].folderRow)
        if (r == folderRow) return true;
    return false;
}

HRESULT PreviewDlgModel::showPreviewResult(std::int32_t success, std::uint32_t creates, std::uint32_t deletes,
                                           std::uint32_t overwrites) {
    setStatus(success ? u"DLG_PREIVEW_SUCCESS" : u"DLG_PREIVEW_FAILED");
    // Indexed by summary row, so the order must match SUM_CREATE to SUM_TOTAL. With 3, 1 and 2
    // planned, the total row shows 6.
    const std::uint32_t planned[] = {creates, deletes, overwrites, creates + deletes + overwrites};
    for (std::int32_t row = SUM_CREATE; row <= SUM_TOTAL; ++row) {
        counters_[static_cast<std::size_t>(row)][SUM_COL_PLANNED - 1] = planned[row];
        showCounter(row, SUM_COL_PLANNED);
    }
    if (stoppedByPower_) {
        strings_.showUIMessage(window_, u"DLG_PREVIEW_S3S4_DESC", pw::MB_OK | pw::MB_ICONEXCLAMATION);
        stoppedByPower_ = false;
    }
    busy_ = false;
    state_ = State::Reviewing;
    items_.enableItem(IDC_START, true);
    return S_OK;
}

HRESULT PreviewDlgModel::updatePreviewProgress(_DUVA_PAIR_PROGRESS progress) {
    // Values beyond the range are cut: 12000 shows as 10000.
    items_.setItemPos(IDC_PROGRESS, std::clamp(progress.progress, 0, 10000));
    // Before there are operation rows, progress moves only the bar.
    if (rowOfPair_.empty()) return S_OK;
    // The position of a value here is also its summary row, and its sign is the outcome: positive
    // for success, negative for failure.
    const std::int32_t kinds[] = {progress.created, progress.deleted, progress.overwritten};
    const auto nonZero = std::count_if(std::begin(kinds), std::end(kinds), [](std::int32_t v) { return v != 0; });
    const std::int32_t row = rowOf(progress.pairId);
    std::int32_t newMark = MARK_NONE;
    // Only a single non-zero value counts as a result. With overwritten at -1 and the others 0,
    // the kind is 2 and the overwrite row gains one failure. With two values set, nothing is
    // counted unless the pair is also reported as skipped.
    if (nonZero == 1) {
        const std::int32_t kind = static_cast<std::int32_t>(
            std::find_if(std::begin(kinds), std::end(kinds), [](std::int32_t v) { return v != 0; }) - std::begin(kinds));
        const bool ok = kinds[kind] > 0;
        count(kind, ok ? SUM_COL_SUCCESS : SUM_COL_FAILED);
        newMark = ok ? MARK_DONE : MARK_FAILED;
    } else if (progress.skipped != 0) {
        // Counted under its row's operation, so that every row of the summary adds up to its
        // planned count.
        if (const std::int32_t kind = row >= 0 ? rows_[static_cast<std::size_t>(row)].kind : -1; kind >= 0)
            count(kind, SUM_COL_SKIPPED);
        newMark = MARK_SKIPPED;
    }
    if (row >= 0 && newMark != MARK_NONE) setMark(row, newMark);
    // After a stop request the finished pair is still counted and marked, but no further row is
    // shown as being processed.
    if (stopRequested_ || row < 0) return S_OK;
    // The processing mark moves to the next ticked row, in the order the run goes; unticked rows
    // on the way are skipped.
    for (std::int32_t r = row + 1; r < static_cast<std::int32_t>(rows_.size()); ++r)
        if (walkProcessingMark(r)) break;
    return S_OK;
}

// Also called by start() with 0 when the run cannot be launched, so both kinds of failure leave
// the window in the same final state.
HRESULT PreviewDlgModel::finishPreviewedSync(std::int32_t success) {
    if (stoppedByPower_) {
        strings_.showUIMessage(window_, u"DLG_PREVIEW_S3S4_DESC", pw::MB_OK | pw::MB_ICONEXCLAMATION);
        stoppedByPower_ = false;
    }
    state_ = State::Done;
    setStatus(success ? u"DLG_PREIVEW_RUN_SUCCESS" : u"DLG_PREVIEW_SYNC_FAILED");
    items_.showItem(IDC_PROGRESS, false);
    items_.enableItem(IDC_START, false);
    return S_OK;
}

HRESULT PreviewDlgModel::confirmPreviewDelete(_DUVA_DELETE_CONFLICT* conflict) {
    // Without an asker the record goes back unchanged, still with S_OK.
    if (askDelete_) askDelete_(conflict);
    return S_OK;
}

HRESULT PreviewDlgModel::confirmPreviewOverwrite(_DUVA_OVERWRITE_CONFLICT* conflict) {
    if (askOverwrite_) askOverwrite_(conflict);
    return S_OK;
}

// Commands ------------------------------------------------------------------------------------

void PreviewDlgModel::onCommand(std::int32_t id) {
    // One button both starts and stops, by startMode_. It does nothing while the preview is
    // running or once all is over.
    if (id != IDC_START || state_ == State::Previewing || state_ == State::Done) return;
    if (startMode_)
        start();
    else
        stop();
}

void PreviewDlgModel::onListClick(std::int32_t row, std::int32_t column) {
    // start() has already passed the ticks to the engine, so changing them during the run would
    // have no effect on it.
    if (state_ == State::Syncing || column != COL_OPERATION) return;
    const std::int32_t m = mark(row);
    if (m != MARK_TICKED && m != MARK_UNTICKED) return;
    const bool tick = m == MARK_UNTICKED;
    setMark(row, tick ? MARK_TICKED : MARK_UNTICKED);
    // The contents of a folder to be made follow its row directly, so the loop below may end at
    // the first row that is not inside it.
    const Row& clicked = rows_[static_cast<std::size_t>(row)];
    // A folder to make goes with what goes into it: nothing goes into a folder that is not made.
    if (clicked.createsFolder)
        for (std::int32_t r = row + 1; r < static_cast<std::int32_t>(rows_.size()) && inside(r, row); ++r)
            setMark(r, tick ? MARK_TICKED : MARK_UNTICKED);
    // An item cannot go into a folder that is not made, so ticking it ticks every folder above it.
    // Unticking leaves those folders as they are.
    if (tick)
        for (std::int32_t r = clicked.folderRow; r >= 0; r = rows_[static_cast<std::size_t>(r)].folderRow)
            setMark(r, MARK_TICKED);
}

void PreviewDlgModel::start() {
    // The engine learns every row's tick, so rows ticked again after an empty Start go too.
    std::int32_t itemRows = 0, unticked = 0;
    for (const Row& row : rows_) {
        if (!row.item) continue;
        ++itemRows;
        const bool ticked = row.mark == MARK_TICKED;
        engine().setPairSelected(row.pairId, ticked ? 1 : 0);
        if (!ticked) ++unticked;
    }
    // A list without operations has 0 on both sides and so counts as nothing selected.
    somethingSelected_ = unticked != itemRows;
    if (!somethingSelected_) {
        setStatus(u"DLG_PREIVEW_EMPTY");
        return;
    }
    items_.showItem(IDC_STATUS, false);
    items_.showItem(IDC_PROGRESS, true);
    for (std::int32_t r = 0; r < static_cast<std::int32_t>(rows_.size()); ++r)
        if (walkProcessingMark(r)) break;
    // Set before the engine starts, so that a finish reported early is not overwritten by this
    // line.
    state_ = State::Syncing;
    // A suspend while reviewing may have left the worker's event reset.
    host_.resumeSync();
    const HRESULT hr = engine().startPreviewedSync();
    if (FAILED(hr)) {
        LOG_FAILED(u" (CPreviewDlg::OnBnClickedStart)", hr);
        // The bar was already shown and the state set to Syncing; this takes both back and leaves
        // the button disabled.
        finishPreviewedSync(0);
        strings_.showErrorMessage(window_, hr);
        return;
    }
    // Changed only after a successful launch; from here on the same button calls stop().
    startMode_ = false;
    items_.setItemText(IDC_START, text(u"DLG_PREVIEW_STOP"));
}

// Resetting the event makes the worker wait, and setting it in releaseWorker lets it go on.
// Without an event both do nothing.
void PreviewDlgModel::holdWorker() {
    if (auto ev = pauseEvent()) ev->reset();
}

void PreviewDlgModel::releaseWorker() {
    if (auto ev = pauseEvent()) ev->set();
}

void PreviewDlgModel::stop() {
    items_.setCloseBlocked(true);
    // The worker waits while the question is open, so that the run does not move on before the
    // user has decided.
    holdWorker();
    if (strings_.showUIMessage(window_, u"DLG_PREIVEW_MSG1", pw::MB_YESNO | pw::MB_ICONQUESTION) == pw::IDYES) {
        // The window stays open and the state stays Syncing until the finish message arrives.
        // Progress still coming in no longer moves the processing mark.
        stopRequested_ = true;
        releaseWorker();
        engine().stopPreviewedSync();
        engine().releaseTaskList();
    } else {
        stopRequested_ = false;
        releaseWorker();
    }
    items_.setCloseBlocked(false);
}

// What runs decides the way out. A preview or a run is held, confirmed, stopped and its task list
// released before the window closes; with neither, the list is released and the window closes
// without a question. The close block is lifted before close() on both confirmed paths.
void PreviewDlgModel::onCancel() {
    if (busy_) {
        items_.setCloseBlocked(true);
        holdWorker();
        if (strings_.showUIMessage(window_, u"DLG_PREVIEW_MSG_STOPPREVIEWCONFIRM", pw::MB_YESNO | pw::MB_ICONQUESTION) !=
            pw::IDYES) {
            // A refusal has to undo both the hold and the close block, or the preview would stay
            // paused behind a window that cannot be closed.
            releaseWorker();
            items_.setCloseBlocked(false);
            return;
        }
        engine().stopPreview();
        engine().releaseTaskList();
        items_.setCloseBlocked(false);
        close();
    } else if (state_ == State::Syncing) {
        items_.setCloseBlocked(true);
        items_.enableItem(IDC_START, false);
        holdWorker();
        if (strings_.showUIMessage(window_, u"DLG_PREIVEW_MSG1", pw::MB_YESNO | pw::MB_ICONQUESTION) != pw::IDYES) {
            // Three things are undone on a refusal: the worker's hold, the close block and the
            // disabled button.
            host_.resumeSync();
            items_.setCloseBlocked(false);
            items_.enableItem(IDC_START, true);
            return;
        }
        engine().stopPreviewedSync();
        engine().releaseTaskList();
        items_.setCloseBlocked(false);
        close();
    } else {
        engine().releaseTaskList();
        close();
    }
}

// The result is IDCANCEL even after a successful run, so it says nothing about the outcome.
void PreviewDlgModel::close() { items_.endDialog(pw::IDCANCEL); }

void PreviewDlgModel::onPowerEvent(std::uintptr_t event) {
    if (event == PBT_APMSUSPEND) {
        // The worker is held in every state, which is why the resume branch below has to let it go
        // even when no run is active.
        holdWorker();
    } else if (event == PBT_APMRESUMECRITICAL || event == PBT_APMRESUMEAUTOMATIC) {
        if (state_ != State::Syncing) {
            // No run to stop: the worker's event must not stay reset.
            host_.resumeSync();
            return;
        }
        items_.setCloseBlocked(true);
        // A run interrupted by a suspend is stopped and not continued. Progress that still arrives
        // then leaves the processing mark where it is.
        stopRequested_ = true;
        items_.enableItem(IDC_START, false);
        // Set before the engine is told to stop, because finishPreviewedSync reads it to explain
        // the interruption and then clears it.
        stoppedByPower_ = true;
        engine().stopPreviewedSync();
        items_.setCloseBlocked(false);
    }
}
