#include "engine/syncmgr/PairProcessor.h"

#include <algorithm>
#include <chrono>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "dataio/DataIO.h"
#include "engine/interfaces/Interface.h"
#include "engine/interfaces/SyncMessages.h"
#include "engine/interfaces/SyncNotifyQueue.h"
#include "engine/restore/RestorePoint.h"
#include "engine/synclog/SyncLog.h"
#include "engine/syncmgr/RunValues.h"
#include "platform/window/Window.h"

namespace {

std::int32_t progressOf(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 0;
    return static_cast<std::int32_t>(static_cast<double>(done) * 10000.0 / static_cast<double>(total));
}

std::uint32_t itemsDone(const _DUVA_TASK_COUNTERS& c) { return c.created + c.overwritten + c.deleted; }

void post(CInterface* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (window) platform::window::postMessage(window->getWindowHandle(), message, wParam, lParam);
}

// Asks one conflict question through the window of the run kind. An answer given for all
// remaining items stops the asking and, when it is `goChoice` or "skip", stands for them.
// True when the action goes ahead (any choice but 0; closing the question gives 0).
template <class Conflict>
bool putQuestion(const TaskRunState& state, Conflict& q, HRESULT (CInterface::*confirm)(Conflict*),
                 HRESULT (CInterface::*confirmPreview)(Conflict*), bool& askBefore, bool& forAll,
                 std::int32_t goChoice) {
    CInterface* window = state.questionWindow();
    if (state.kind != RunKind::PreviewedSync)
        (window->*confirm)(&q);
    else if (window)
        (window->*confirmPreview)(&q);
    if (q.doForAll) askBefore = false;
    if (q.choice == 0) {
        if (q.doForAll) forAll = false;
        return false;
    }
    if (q.choice == goChoice && q.doForAll) forAll = true;
    return true;
}

bool isDeleteAction(std::int32_t a) { return a == SYNC_ACTION_DELETE || a == SYNC_ACTION_ASK_DELETE; }

// A FIFO, socket or device on either side of a pair: nothing of it is copied or replaced.
bool hasSpecialFile(const _DUVA_SYNC_PAIR& pair) { return pair.source.isSpecialFile() || pair.target.isSpecialFile(); }

// Whether the pair is one of the task's operations: a file copied, deleted or overwritten, or a
// folder created or deleted, or a file against a folder of its name (which fails). Each ends
// counted as done, skipped or failed.
bool isOperation(const _DUVA_SYNC_PAIR& pair) {
    switch (pair.action) {
    case SYNC_ACTION_TYPE_CLASH:
    case SYNC_ACTION_CREATE:
    case SYNC_ACTION_DELETE:
    case SYNC_ACTION_ASK_DELETE:
        return true;
    case SYNC_ACTION_OVERWRITE:
    case SYNC_ACTION_ASK_OVERWRITE:
    case SYNC_ACTION_ASK_OVERWRITE_BOTH_WAYS:
        return pair.folder == 0;
    default:
        return false;
    }
}

// A folder the user left uncreated takes everything inside it along.
bool leftUncreated(const _DUVA_SYNC_PAIR& pair) {
    return pair.folder != 0 && !pair.selected && pair.action == SYNC_ACTION_CREATE;
}

} // namespace

CPairProcessor::CPairProcessor(TaskRunState* state, const std::atomic<bool>* runStop)
    : state_(state), runStop_(runStop), queue_(CSyncNotifyQueue::getInstance()) {}

HRESULT CPairProcessor::resumeConnection() {
    return state_->dataAccess ? state_->dataAccess->resumeConnection() : S_OK;
}

bool CPairProcessor::keepsRestorePoints(const _DUVA_TASK_CONTEXT& context) const {
    return context.task.keepRestorePoints != 0 && state_->backsUp();
}

CPairProcessor::Walk::Walk(CPairProcessor& self, SyncPairList* list) : self_(self) {
    if (self_.depth_++ == 0) {
        self_.lastRow_ = RowShown{};
        self_.held_ = false;
        self_.prepared_ = 0;
        self_.planAt_ = 0;
        self_.plans_ = 0;
        self_.lists_.clear();
    }
    if (list) self_.lists_.push_back(list);
    pushed_ = list != nullptr;
}

CPairProcessor::Walk::~Walk() {
    if (pushed_) self_.lists_.pop_back();
    if (--self_.depth_ != 0) return;
    self_.flushRowProgress();
    if (self_.state_->dataAccess) self_.state_->dataAccess->dropPreparedCopies();
}

bool CPairProcessor::copiesAhead(const _DUVA_SYNC_PAIR& pair, const _DUVA_TASK_CONTEXT& context) const {
    if (pair.folder != 0 || !pair.selected || context.task.dataType == DATA_TYPE_EMAIL || hasSpecialFile(pair))
        return false;
    if (pair.action == SYNC_ACTION_CREATE) return true;
    // An overwritten target is saved first, and replaced only in its turn.
    return pair.action == SYNC_ACTION_OVERWRITE && state_->dataAccess && !state_->dataAccess->preparesInPlace(pair.target);
}

std::size_t CPairProcessor::prepareCopies(const _DUVA_TASK_CONTEXT& context, std::size_t planned) {
    // The copies among the pairs still to come, in the order the walk reaches them, across
    // folders: from the current pair of the innermost list on, then each outer list past the
    // folder being walked, less the first `planned` (in the last plan already). One flush
    // serves them all; their folders may be made on the way.
    // The first batches are small, so that the first renames need not wait for a long write.
    constexpr std::size_t kBatchFiles = 4096;
    const std::size_t limit = std::min<std::size_t>(kBatchFiles, std::size_t{256} << std::min(plans_++, 4u));
    constexpr std::uint64_t kBatchBytes = 64u << 20;
    using Range = std::pair<SyncPairList::const_iterator, SyncPairList::const_iterator>;
    std::vector<Range> todo;
    for (std::size_t level = 0; level < lists_.size(); ++level) {
        auto from = lists_[level]->cbegin();
        if (level + 1 < lists_.size()) ++from;
        todo.emplace_back(from, lists_[level]->cend());
    }
    CDataIO::CopyPlan plan;
    std::uint64_t bytes = 0;
    while (!todo.empty() && plan.size() < limit && bytes < kBatchBytes) {
        Range& range = todo.back();
        if (range.first == range.second) {
            todo.pop_back();
            continue;
        }
        const _DUVA_SYNC_PAIR& pair = *range.first++;
        if (pair.folder != 0) {
            if (!leftUncreated(pair)) todo.emplace_back(pair.children.cbegin(), pair.children.cend());
        } else if (!copiesAhead(pair, context)) {
            continue;
        } else if (planned > 0) {
            --planned;
        } else {
            plan.emplace_back(&pair.source, &pair.target);
            bytes += pair.source.size;
        }
    }
    // The log holds at most one batch that a crash could lose.
    if (state_->log) state_->log->flush();
    if (plan.size() > 1) state_->dataAccess->prepareCopies(plan);
    return plan.size();
}

HRESULT CPairProcessor::processPairList(SyncPairList& pairs, _DUVA_TASK_CONTEXT& context) {
    bool allGone = true;
    return processList(pairs, context, allGone);
}

HRESULT CPairProcessor::processList(SyncPairList& pairs, _DUVA_TASK_CONTEXT& context, bool& allGone) {
    // What was written ahead and not used goes when the outermost list is done or stopped.
    Walk walk(*this, &pairs);
    while (!pairs.empty()) {
        waitWhilePaused();
        if (stopped()) return LOG_FAILED(u" (CPairProcessor::processPairList)", E_CANCELLED);
        if (HRESULT lost = resumeConnection(); FAILED(lost)) return LOG_FAILED(u" (CPairProcessor::processPairList)", lost);
        _DUVA_SYNC_PAIR& pair = pairs.front();
        // The copies planned are counted off as the walk reaches them, in the same order. The
        // next plan is made once the first copy of the last one is in place (that one waited
        // for the last batch to be durable), so that the next batch is written and flushed
        // while the rest of the last one is put in place.
        if (copiesAhead(pair, context)) {
            if (prepared_ == 0 || prepared_ == planAt_) {
                const std::size_t planned = prepareCopies(context, prepared_);
                prepared_ += planned;
                planAt_ = planned > 0 ? planned - 1 : 0;
            }
            if (prepared_ > 0) --prepared_;
        }
        _DUVA_BACKUP_INFO backup;
        if (leftUncreated(pair)) {
            leaveOut(pair, context);
            skipPairList(pair.children, context);
        } else if (pair.folder != 0) {
            // A folder is created before its children and deleted (or asked about) after them.
            if (pair.action == SYNC_ACTION_CREATE) _processPair(pair, context, backup);
            const bool deletes = isDeleteAction(pair.action) && pair.selected;
            if (deletes && keepsRestorePoints(context))
                state_->dataAccess->backupItem(pair.target, state_->restorePoint->relativeName(), backup, 0);
            bool childrenGone = true;
            processList(pair.children, context, childrenGone);
            if (HRESULT lost = resumeConnection(); FAILED(lost)) return lost;
            keptInside_ = !childrenGone || !pair.children.empty();  // a stop leaves some unhandled
            if (deletes || pair.action == SYNC_ACTION_FOLDER_BOTH)
                _processPair(pair, context, backup);
            else if (isDeleteAction(pair.action))
                leaveOut(pair, context);
            keptInside_ = false;
            // Only a folder that went is recorded here; one present on both sides changed nothing.
            if (pair.result == SYNC_RESULT_DELETED && keepsRestorePoints(context))
                state_->restorePoint->addItem(backup, pair);
        } else if (pair.selected) {
            _processPair(pair, context, backup);
        } else {
            leaveOut(pair, context);
        }
        if (pair.result != SYNC_RESULT_DELETED) allGone = false;
        pairs.pop_front();
    }
    return S_OK;
}

HRESULT CPairProcessor::skipPairList(SyncPairList& pairs, _DUVA_TASK_CONTEXT& context) {
    Walk walk(*this, nullptr);
    while (!pairs.empty()) {
        waitWhilePaused();
        if (stopped()) return LOG_FAILED(u" (CPairProcessor::skipPairList)", E_CANCELLED);
        _DUVA_SYNC_PAIR& pair = pairs.front();
        // In the order a run would have reached them: a folder to create before its children,
        // any other folder after them.
        const bool folderFirst = pair.folder != 0 && pair.action == SYNC_ACTION_CREATE;
        if (pair.folder != 0 && !folderFirst) skipPairList(pair.children, context);
        if (pair.selected)
            _skipPair(pair, context);
        else
            leaveOut(pair, context);
        if (folderFirst) skipPairList(pair.children, context);
        pairs.pop_front();
    }
    return S_OK;
}

HRESULT CPairProcessor::_processPair(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, _DUVA_BACKUP_INFO& backup) {
    Marks marks;
    switch (pair.action) {
    case SYNC_ACTION_FILTERED:
    case SYNC_ACTION_SAME:
    case SYNC_ACTION_KEEP_NEWER_TARGET:
    case SYNC_ACTION_KEEP_TARGET_ONLY:
        pair.result = SYNC_RESULT_NONE;
        break;
    case SYNC_ACTION_TYPE_CLASH:
        ++context.counters.failed;
        pair.result = SYNC_RESULT_FAILED;
        state_->log->writeError(E_SYNC_TYPE_CLASH, u"[%s] %s and %s.", state_->labels.failed, pair.source.fullPath,
                               pair.target.fullPath);
        break;
    case SYNC_ACTION_CREATE:
        createItem(pair, context, marks);
        break;
    case SYNC_ACTION_DELETE:
        deleteItem(pair, context, backup, marks);
        break;
    case SYNC_ACTION_ASK_DELETE:
        if (askDelete(pair, context))
            deleteItem(pair, context, backup, marks);
        else
            skip(pair, context, marks);
        break;
    case SYNC_ACTION_OVERWRITE:
        overwriteItem(pair, context, backup, marks);
        break;
    case SYNC_ACTION_FOLDER_BOTH:
        pair.result = SYNC_RESULT_OVERWRITTEN;
        break;
    case SYNC_ACTION_SKIP_LINK:
        pair.result = SYNC_RESULT_NONE;
        ++context.counters.linksSkipped;
        state_->log->writeLine(u"[%s] %s: %s\n", state_->labels.skipped, state_->labels.folderLink,
                               pair.source.isFolderLink() ? pair.source.fullPath : pair.target.fullPath);
        break;
    case SYNC_ACTION_ASK_OVERWRITE:
    case SYNC_ACTION_ASK_OVERWRITE_BOTH_WAYS:
        if (askOverwrite(pair, context))
            overwriteItem(pair, context, backup, marks);
        else
            skip(pair, context, marks);
        break;
    default:
        state_->log->writeError(E_SYNC_BAD_ACTION, u"ERROR occurred.");
        break;
    }
    const bool folderRecordedByWalk = pair.folder != 0 && (isDeleteAction(pair.action) ||
                                                           pair.action == SYNC_ACTION_FOLDER_BOTH ||
                                                           pair.action == SYNC_ACTION_ASK_OVERWRITE ||
                                                           pair.action == SYNC_ACTION_ASK_OVERWRITE_BOTH_WAYS);
    if (keepsRestorePoints(context) && !folderRecordedByWalk && state_->kind != RunKind::Extract) {
        if (pair.result == SYNC_RESULT_CREATED || pair.result == SYNC_RESULT_DELETED ||
            pair.result == SYNC_RESULT_OVERWRITTEN)
            state_->restorePoint->addItem(backup, pair);
    }
    report(pair, context, marks, true);
    return S_OK;
}

HRESULT CPairProcessor::_skipPair(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context) {
    Marks marks;
    switch (pair.action) {
    case SYNC_ACTION_TYPE_CLASH:
    case SYNC_ACTION_CREATE:
    case SYNC_ACTION_DELETE:
    case SYNC_ACTION_ASK_DELETE:
    case SYNC_ACTION_OVERWRITE:
    case SYNC_ACTION_ASK_OVERWRITE:
    case SYNC_ACTION_ASK_OVERWRITE_BOTH_WAYS:
        if (isOperation(pair)) {
            ++context.counters.skipped;
            marks.skipped = 1;
            pair.result = SYNC_RESULT_NONE;
        }
        break;
    default:
        if ((pair.action >= SYNC_ACTION_FILTERED && pair.action <= SYNC_ACTION_FOLDER_BOTH) ||
            pair.action == SYNC_ACTION_SKIP_LINK)
            pair.result = SYNC_RESULT_NONE;
        break;
    }
    report(pair, context, marks, false);
    return S_OK;
}

void CPairProcessor::createItem(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, Marks& marks) {
    _DUVA_TASK_COUNTERS& c = context.counters;
    if (pair.folder != 0) {
        // Open to no more people than the folder it copies.
        HRESULT hr = state_->dataAccess->createFolderFrom(pair.source, pair.target);
        if (SUCCEEDED(hr)) {
            ++c.foldersCreated;
            pair.result = SYNC_RESULT_CREATED;
            marks.created = 1;
            logSuccess(state_->labels.createFolder, pair);
        } else {
            ++c.failed;
            pair.result = SYNC_RESULT_FAILED;
            marks.created = -1;
            logFailure(hr, state_->labels.createFolder, pair);
        }
        return;
    }
    HRESULT hr = state_->dataAccess->copyItem(pair.source, pair.target, state_->copyRename ? 1 : 0);
    if (SUCCEEDED(hr)) {
        c.bytesCopied += pair.source.size;
        ++c.created;
        pair.result = SYNC_RESULT_CREATED;
        marks.created = 1;
        logSuccess(state_->labels.createItem, pair);
    } else {
        ++c.failed;
        pair.result = SYNC_RESULT_FAILED;
        marks.created = -1;
        logFailure(hr, state_->labels.createItem, pair);
    }
}

HRESULT CPairProcessor::backupTarget(const _DUVA_SYNC_PAIR& pair, const _DUVA_TASK_CONTEXT& context,
                                     _DUVA_BACKUP_INFO& backup) {
    if (!keepsRestorePoints(context)) return S_OK;
    HRESULT hr = state_->dataAccess->backupItem(pair.target, state_->restorePoint->relativeName(), backup, 0);
    if (FAILED(hr)) LOG_FAILED(u" (CPairProcessor::backupTarget)", hr);
    return hr;
}

void CPairProcessor::deleteItem(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, _DUVA_BACKUP_INFO& backup,
                                Marks& marks) {
    _DUVA_TASK_COUNTERS& c = context.counters;
    if (pair.folder != 0) {
        HRESULT hr = state_->dataAccess->deleteFolder(pair.target);
        const bool notEmpty =
            hr == E_FOLDER_NOT_EMPTY || hr == E_MAIL_FOLDER_HAS_FOLDERS || hr == E_MAIL_FOLDER_HAS_MESSAGES;
        if (SUCCEEDED(hr)) {
            ++c.foldersDeleted;
            pair.result = SYNC_RESULT_DELETED;
            marks.deleted = 1;
            logSuccess(state_->labels.deleteFolder, pair);
        } else if (notEmpty && keptInside_) {
            // The run kept something inside it (left out, skipped, filtered or failed): the
            // folder stays with it, and the log says so.
            ++c.skipped;
            pair.result = SYNC_RESULT_NONE;
            marks.skipped = 1;
            state_->log->writeLine(u"[%s] %s: %s\n", state_->labels.skipped, state_->labels.deleteFolder,
                                   pair.target.fullPath);
        } else {
            ++c.failed;
            pair.result = SYNC_RESULT_FAILED;
            marks.deleted = -1;
            logFailure(hr, state_->labels.deleteFolder, pair);
        }
        return;
    }
    // What the restore point cannot hold is not deleted.
    HRESULT hr = backupTarget(pair, context, backup);
    if (SUCCEEDED(hr)) hr = state_->dataAccess->deleteItem(pair.target);
    if (SUCCEEDED(hr)) {
        ++c.deleted;
        pair.result = SYNC_RESULT_DELETED;
        marks.deleted = 1;
        logSuccess(state_->labels.deleteItem, pair);
    } else {
        ++c.failed;
        pair.result = SYNC_RESULT_FAILED;
        marks.deleted = -1;
        logFailure(hr, state_->labels.deleteItem, pair);
    }
}

void CPairProcessor::overwriteItem(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, _DUVA_BACKUP_INFO& backup,
                                   Marks& marks) {
    _DUVA_TASK_COUNTERS& c = context.counters;
    // Refused at once, as the file layer and the server refuse such a file: neither side is
    // asked for anything, nothing is saved.
    HRESULT hr = hasSpecialFile(pair) ? E_ACCESSDENIED : backupTarget(pair, context, backup);
    if (SUCCEEDED(hr)) {
        if (context.task.dataType == DATA_TYPE_EMAIL) {
            // A message cannot be replaced in place: the new one is made first, and the old one
            // goes only once the new one exists.
            const _DUVA_SYNC_ITEM old = pair.target;
            hr = state_->dataAccess->copyItem(pair.source, pair.target, 0);
            if (SUCCEEDED(hr)) hr = state_->dataAccess->deleteItem(old);
        } else {
            // The file layer writes the copy beside the target and renames it into place.
            hr = state_->dataAccess->copyItem(pair.source, pair.target, 0);
        }
    }
    if (SUCCEEDED(hr)) {
        c.bytesCopied += pair.source.size;
        ++c.overwritten;
        pair.result = SYNC_RESULT_OVERWRITTEN;
        marks.overwritten = 1;
        logSuccess(state_->labels.overwrite, pair);
    } else {
        ++c.failed;
        pair.result = SYNC_RESULT_FAILED;
        marks.overwritten = -1;
        logFailure(hr, state_->labels.overwrite, pair);
    }
}

void CPairProcessor::skip(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, Marks& marks) {
    if (isOperation(pair)) {
        ++context.counters.skipped;
        marks.skipped = 1;
    }
    pair.result = SYNC_RESULT_NONE;
}

void CPairProcessor::leaveOut(_DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context) {
    Marks marks;
    skip(pair, context, marks);
    if (marks.skipped) ++context.counters.leftOut;
    report(pair, context, marks, false);
}

bool CPairProcessor::askDelete(const _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context) {
    ConflictAnswers& answers = state_->answers;
    if (!answers.askBeforeDelete) return answers.deleteAll;
    _DUVA_DELETE_CONFLICT q;
    q.taskName = context.task.taskName;
    q.path = pair.target.fullPath;
    q.size = pair.target.size;
    q.time = unixSecondsOf(pair.target.time);
    q.questionsLeft = static_cast<std::int32_t>(context.counters.deleteQuestionsLeft);
    if (context.counters.deleteQuestionsLeft > 0) --context.counters.deleteQuestionsLeft;
    q.dataType = static_cast<std::int32_t>(context.task.dataType);
    q.folder = pair.folder;
    return putQuestion(*state_, q, &CInterface::confirmDelete, &CInterface::confirmPreviewDelete,
                       answers.askBeforeDelete, answers.deleteAll, CONFLICT_DELETE);
}

bool CPairProcessor::askOverwrite(const _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context) {
    ConflictAnswers& answers = state_->answers;
    if (!answers.askBeforeOverwrite) return answers.overwriteAll;
    _DUVA_OVERWRITE_CONFLICT q;
    q.taskName = context.task.taskName;
    q.bothWays = pair.action == SYNC_ACTION_ASK_OVERWRITE_BOTH_WAYS ? 1 : 0;
    q.sourcePath = pair.source.fullPath;
    q.sourceSize = pair.source.size;
    q.sourceTime = unixSecondsOf(pair.source.time);
    q.targetPath = pair.target.fullPath;
    q.targetSize = pair.target.size;
    q.targetTime = unixSecondsOf(pair.target.time);
    q.questionsLeft = static_cast<std::int32_t>(context.counters.overwriteQuestionsLeft);
    if (context.counters.overwriteQuestionsLeft > 0) --context.counters.overwriteQuestionsLeft;
    return putQuestion(*state_, q, &CInterface::confirmOverwrite, &CInterface::confirmPreviewOverwrite,
                       answers.askBeforeOverwrite, answers.overwriteAll, CONFLICT_OVERWRITE);
}

void CPairProcessor::logSuccess(const std::u16string& operation, const _DUVA_SYNC_PAIR& pair) {
    state_->log->writeLine(u"[%s] %s: %s\n", state_->labels.success, operation, pair.target.fullPath);
}

void CPairProcessor::logFailure(HRESULT hr, const std::u16string& operation, const _DUVA_SYNC_PAIR& pair) {
    state_->log->writeError(hr, u"[%s] %s: %s", state_->labels.failed, operation, pair.target.fullPath);
}

void CPairProcessor::report(const _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, const Marks& marks,
                            bool carriedOut) {
    _DUVA_TASK_COUNTERS& c = context.counters;
    c.done = c.skipped + c.failed + c.created + c.deleted + c.overwritten + c.foldersCreated + c.foldersDeleted;
    const std::int32_t progress = progressOf(c.done, c.plannedTotal);
    if (state_->kind == RunKind::PreviewedSync) reportPreview(pair, context, marks);
    if (carriedOut && state_->kind == RunKind::Restore) {
        post(state_->windows.dialog, WM_SYNC_RESTORE_PROGRESS, static_cast<std::uintptr_t>(progress), 0);
    } else if (carriedOut && state_->kind == RunKind::Extract) {
        post(state_->windows.dialog, WM_SYNC_SAVE_PROGRESS, static_cast<std::uintptr_t>(progress),
             pair.result != SYNC_RESULT_FAILED ? 1 : 0);
    } else {
        postRowProgress(context, progress);
    }
}

void CPairProcessor::reportPreview(const _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context, const Marks& marks) {
    const std::uint64_t done = static_cast<std::uint64_t>(context.counters.doneSelected()) + runDoneOffset().load();
    const std::int32_t runProgress = progressOf(done, runSelectedTotal().load());
    if (!marks.any()) return;
    waitWhilePaused();
    queue_->pushPairProgress(
        _DUVA_PAIR_PROGRESS{pair.pairId, runProgress, marks.created, marks.deleted, marks.overwritten, marks.skipped});
    post(state_->windows.dialog, WM_SYNC_PREVIEW_PROGRESS, 0, 0);
}

void CPairProcessor::postRowProgress(const _DUVA_TASK_CONTEXT& context, std::int32_t progress) {
    const platform::window::WindowHandle row = context.task.rowWindow;
    if (!row) return;
    // A pair that changed nothing leaves the row as it was: no message for it.
    const std::uint32_t items = itemsDone(context.counters);
    if (row == lastRow_.row && progress == lastRow_.progress && items == lastRow_.items) return;
    // By time: a short burst goes out as it comes (a few pairs show every step), then about one
    // message per interval; the last value held back is posted when the walk ends.
    const auto now = std::chrono::steady_clock::now();
    if (row != lastRow_.row) {
        flushRowProgress();
        credit_ = kProgressBurst;
        creditSince_ = now;
    } else if (credit_ < kProgressBurst) {
        const auto gained = (now - creditSince_) / kProgressInterval;
        if (gained > 0) {
            credit_ = static_cast<unsigned>(std::min<std::int64_t>(kProgressBurst, credit_ + gained));
            creditSince_ += gained * kProgressInterval;
        }
    }
    lastRow_ = RowShown{row, progress, items};
    if (credit_ == 0) {
        held_ = true;
        return;
    }
    if (credit_-- == kProgressBurst) creditSince_ = now;
    held_ = false;
    platform::window::postMessage(row, WM_SYNC_TASK_PROGRESS, static_cast<std::uintptr_t>(progress),
                                  static_cast<std::intptr_t>(items));
}

void CPairProcessor::flushRowProgress() {
    if (!held_) return;
    held_ = false;
    platform::window::postMessage(lastRow_.row, WM_SYNC_TASK_PROGRESS, static_cast<std::uintptr_t>(lastRow_.progress),
                                  static_cast<std::intptr_t>(lastRow_.items));
}
