/*
 * Holds the part of a comparison that does not depend on the kind of data. compareItemList lists
 * both folders, checks the lists and starts the derived class's walk for the task's direction. The
 * walk builds pairs and passes them to the fill methods here, which choose the action, add to the
 * counters in the task context and, for folders, call the walk again on the children. The data
 * access must be attached before anything is listed or locked. The stop flag is set by stop() and
 * cleared when the next comparison starts.
 */
#include "engine/operators/TaskOperator.h"

#include <system_error>
#include <thread>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "dataio/DataIO.h"
#include "engine/filter/SyncFilter.h"
#include "engine/operators/ItemTime.h"
#include "engine/operators/UIStringSource.h"
#include "engine/synclog/SyncLog.h"

namespace {

// A one-way task charges what it replaces to its target folder.
std::uint64_t& targetBytesToReplace(_DUVA_TASK_CONTEXT& context) {
    // Every direction but 1 to 2 lands on folder 1, so the two-way fill method chooses its counter
    // itself.
    return context.task.direction == SYNC_DIRECTION_1_TO_2 ? context.counters.bytesToReplace2
                                                           : context.counters.bytesToReplace1;
}

} // namespace

CTaskOperator::CTaskOperator(CInterface* mainWindow, CRestorePoint* restorePoint, IUIStringSource* strings)
    : strings_(strings ? strings : &IUIStringSource::processStrings()) {
    state_.windows.main = mainWindow;
    state_.restorePoint = restorePoint;
    if (!mainWindow) throw LOG_FAILED(u" (CTaskOperator::CTaskOperator)", E_POINTER);
    state_.log = CSyncLog::getInstance();
    if (!state_.log) throw LOG_FAILED(u" (CTaskOperator::CTaskOperator)", E_POINTER);
}

CTaskOperator::~CTaskOperator() = default;

void CTaskOperator::setDataAccess(std::unique_ptr<CDataIO> dataAccess) { state_.dataAccess = std::move(dataAccess); }

void CTaskOperator::setRunKind(RunKind kind, CInterface* dialog) {
    state_.kind = kind;
    state_.windows.dialog = dialog;
}

// For derived constructors, after the factory's answer. A success without an object becomes
// E_POINTER, because the forwarding methods below use the access without a null test. The throw
// leaves the constructor, so no operator exists without its access and labels.
void CTaskOperator::_attachDataAccess(std::uint32_t dataType, HRESULT created, std::unique_ptr<CDataIO> dataAccess,
                                      const char16_t* method) {
    HRESULT hr = created;
    if (SUCCEEDED(hr) && !dataAccess) hr = E_POINTER;
    if (SUCCEEDED(hr)) {
        setDataAccess(std::move(dataAccess));
        hr = _loadUIStrings(dataType);
    }
    if (FAILED(hr)) throw LOG_FAILED(method, hr);
}

// Pairs counted in nothingToDo stay out: 3 overwrites, 2 creates, 1 clash and 10 unchanged files
// give 6. The total is assigned, not added to, so it can be worked out again after the counters
// change.
void CTaskOperator::_setPlannedTotal(_DUVA_TASK_CONTEXT& context) {
    _DUVA_TASK_COUNTERS& c = context.counters;
    c.plannedTotal = c.plannedOverwrites + c.plannedDeletes + c.plannedCreates + c.plannedFolderCreates +
                     c.plannedFolderDeletes + c.plannedClashes;
}

// Plans an item found on one side only that goes to the other. The filter is asked for folders
// too, but _fillCreateInfo heeds its answer only for other items.
HRESULT CTaskOperator::_pairToCreate(const CSyncFilter& filter, _DUVA_TASK_CONTEXT& context,
                                     _DUVA_SYNC_ITEM& item, std::u16string targetPath, std::int32_t fromFolder2,
                                     _DUVA_SYNC_PAIR& pair) {
    // The pair takes the item's own level; its children are walked from the list itself.
    pair.source = std::move(item).withoutChildren();
    pair.target.fullPath = std::move(targetPath);
    pair.target.kind = item.kind;
    if (item.isFolderLink()) return _pairFolderLink(context, pair);
    HRESULT hr = filter.getFilterResult(context.task.options, pair.source, pair.filtered);
    return SUCCEEDED(hr) ? _fillCreateInfo(item, pair, context, fromFolder2) : hr;
}

// The item goes into pair.target and the source stays as it was, since nothing on the source side
// matches. The filter therefore judges the target item here.
HRESULT CTaskOperator::_pairToDelete(const CSyncFilter& filter, _DUVA_TASK_CONTEXT& context,
                                     _DUVA_SYNC_ITEM& item, _DUVA_SYNC_PAIR& pair) {
    pair.target = std::move(item).withoutChildren();
    if (item.isFolderLink()) return _pairFolderLink(context, pair);
    HRESULT hr = filter.getFilterResult(context.task.options, pair.target, pair.filtered);
    return SUCCEEDED(hr) ? _fillDeleteInfo(item, pair, context) : hr;
}

// Counts the link as nothing to do, which keeps it out of plannedTotal, and leaves the pair
// without children.
HRESULT CTaskOperator::_pairFolderLink(_DUVA_TASK_CONTEXT& context, _DUVA_SYNC_PAIR& pair) {
    pair.action = SYNC_ACTION_SKIP_LINK;
    ++context.counters.nothingToDo;
    return S_OK;
}

HRESULT CTaskOperator::_pairSpecialFile(_DUVA_TASK_CONTEXT& context, _DUVA_SYNC_PAIR& pair) {
    // Planned as an overwrite that fails in its turn: nothing is copied or replaced.
    pair.action = SYNC_ACTION_OVERWRITE;
    ++context.counters.plannedOverwrites;
    return S_OK;
}

// One filtered side is enough: answers 0 and 1 give 1. After a failure the output may hold the
// answer for a alone, so the result code must be looked at first.
HRESULT CTaskOperator::_filterEither(const CSyncFilter& filter, const _DUVA_TASK_OPTIONS& options,
                                     const _DUVA_SYNC_ITEM& a, const _DUVA_SYNC_ITEM& b, std::int32_t& filtered) {
    std::int32_t filteredB = 0;
    HRESULT hr = filter.getFilterResult(options, a, filtered);
    if (SUCCEEDED(hr)) hr = filter.getFilterResult(options, b, filteredB);
    if (SUCCEEDED(hr)) filtered = (filtered || filteredB) ? 1 : 0;
    return hr;
}

HRESULT CTaskOperator::stop() {
    // The flag goes up before the cancel calls, so work that they end finds it already set.
    // Without a data access the flag is still set and the call succeeds.
    state_.stop.store(1);
    if (CDataIO* access = dataAccess()) {
        access->cancelEnum();
        access->cancelCopy();
    }
    return S_OK;
}

HRESULT CTaskOperator::checkFolderExist(const std::u16string& path, std::int32_t& exists) {
    return dataAccess()->checkFolderExist(path, exists);
}

HRESULT CTaskOperator::lockShareFolder(const std::u16string& path) { return dataAccess()->lockShareFolder(path); }

HRESULT CTaskOperator::unlockShareFolder(const std::u16string& path) { return dataAccess()->unlockShareFolder(path); }

void CTaskOperator::listedBefore(const std::u16string& path) { dataAccess()->listedBefore(path); }

HRESULT CTaskOperator::setWorkFolders(const std::vector<std::u16string>& folders) {
    return dataAccess()->setWorkFolders(folders);
}

// Accepts any list; CFileTaskOperator overrides it. compareItemList may run this for both lists at
// the same time on two threads, so an override must not change shared state without a lock.
HRESULT CTaskOperator::_checkItemList(const SyncItemList&) { return S_OK; }

// Pairs only when both listings and both checks gave exactly S_OK; a short list would make present
// items look missing and plan wrong copies or deletions. The counters are added to and not reset
// here, so the caller has to bring a context with fresh ones.
HRESULT CTaskOperator::compareItemList(_DUVA_TASK_CONTEXT& context) {
    state_.stop.store(0);
    SyncItemList* lists[2] = {&context.items1, &context.items2};
    // Both folders are listed at once where the data access can; their results are taken in
    // the folders' order.
    HRESULT results[2] = {S_OK, S_OK};
    dataAccess()->setFileAttributesNeeded(CSyncFilter::testsStoredAttributes(context.task.options));
    // Our writers' leftovers are taken away only where the run writes, never from the folder a
    // one-way task only reads.
    const _DUVA_TASK_DATA& task = context.task;
    // The empty list for a two-way task matters too: it replaces a folder that an earlier one-way
    // comparison set on the same data access.
    if (task.direction == SYNC_DIRECTION_1_TO_2) dataAccess()->setSourceOnlyFolders({task.folder1});
    else if (task.direction == SYNC_DIRECTION_2_TO_1) dataAccess()->setSourceOnlyFolders({task.folder2});
    else dataAccess()->setSourceOnlyFolders({});
    // The return value is the result for folder 1; the one for folder 2 comes back through the
    // last argument.
    results[0] = dataAccess()->getItemLists(context.task.folder1, context.items1, context.task.folder2,
                                            context.items2, results[1]);
    // When both came, the second is checked on a thread of its own while this one checks the
    // first; the results are still taken in the folders' order.
    HRESULT secondCheck = S_OK;
    std::thread checking;
    // Compared with S_OK itself, because SUCCEEDED would also let the positive code of a cancelled
    // listing through.
    if (results[0] == S_OK && results[1] == S_OK) {
        try {
            // If no thread can be started, the constructor throws and checking stays not joinable,
            // which sends list 2 to the plain check in the loop.
            checking = std::thread([&] { secondCheck = _checkItemList(*lists[1]); });
        } catch (const std::system_error&) {
            // Checked after the first, then.
        }
    }
    // Must run before a return: destroying a joinable std::thread ends the process, and the thread
    // uses secondCheck and lists from this stack frame.
    const auto joinChecking = [&] {
        if (checking.joinable()) checking.join();
    };
    for (int side = 0; side < 2; ++side) {
        HRESULT hr = results[side];
        // A cancelled listing reports a positive code; its short list must never be paired.
        if (hr == S_CANCELLED_LISTING) hr = E_CANCELLED;
        // The join comes before secondCheck is read, since only then is the other thread's write
        // complete and visible.
        if (hr == S_OK && side == 1 && checking.joinable()) {
            joinChecking();
            hr = secondCheck;
        } else if (hr == S_OK) {
            hr = _checkItemList(*lists[side]);
        }
        // Taken in folder order, so when both sides fail, the code for folder 1 is returned
        // whichever check ended first.
        if (hr != S_OK) {
            joinChecking();
            return LOG_FAILED(u" (CTaskOperator::compareItemList)", hr);
        }
    }
    switch (context.task.direction) {
    case SYNC_DIRECTION_BOTH:
        return _enumItemPairsBiWay(context, context.items1, context.items2, context.pairs);
    case SYNC_DIRECTION_1_TO_2:
        return _enumItemPairsOneWay(context, context.items1, context.items2, context.pairs);
    case SYNC_DIRECTION_2_TO_1:
        // The lists are swapped so that a one-way walk gets its source first; the walk finds the
        // target's root from the direction.
        return _enumItemPairsOneWay(context, context.items2, context.items1, context.pairs);
    default:
        return LOG_FAILED(u" (CTaskOperator::compareItemList)", E_SYNC_BAD_DIRECTION);
    }
}

// Plans the creation of an item and, for a folder, of what lies in it. The item has already given
// its own level to the pair, so only its kind, size and children are read from it.
HRESULT CTaskOperator::_fillCreateInfo(_DUVA_SYNC_ITEM& item, _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context,
                                       std::int32_t fromFolder2) {
    _DUVA_TASK_COUNTERS& c = context.counters;
    pair.target.time = pair.source.time;
    pair.target.attributes = pair.source.attributes;
    if (item.isFolder()) {
        // A folder is always created; its children are filtered one by one.
        pair.folder = item.kind;
        pair.action = SYNC_ACTION_CREATE;
        ++c.plannedFolderCreates;
        // Stands for the side where the folder does not exist, so each child is seen as present on
        // one side only.
        SyncItemList none;
        HRESULT hr;
        if (context.task.direction == SYNC_DIRECTION_BOTH) {
            // Children stay on their parent's side. Those from folder 2 go in as the second list,
            // which makes the walk build their target paths under folder 1.
            hr = fromFolder2 ? _enumItemPairsBiWay(context, none, item.children, pair.children)
                             : _enumItemPairsBiWay(context, item.children, none, pair.children);
        } else {
            hr = _enumItemPairsOneWay(context, item.children, none, pair.children);
        }
        if (FAILED(hr)) LOG_FAILED(u" (CTaskOperator::_fillCreateInfo)", hr);
        return hr;
    }
    if (pair.filtered) {
        pair.action = SYNC_ACTION_FILTERED;
        ++c.nothingToDo;
        return S_OK;
    }
    pair.action = SYNC_ACTION_CREATE;
    ++c.plannedCreates;
    c.bytesToCopy += item.size;
    return S_OK;
}

// The settings give three outcomes: default actions without deleteRedundant keep the item, default
// actions with it delete, and no default actions ask first.
HRESULT CTaskOperator::_fillDeleteInfo(_DUVA_SYNC_ITEM& item, _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context) {
    _DUVA_TASK_COUNTERS& c = context.counters;
    const _DUVA_TASK_DATA& task = context.task;
    if (task.useDefaultActions && !task.deleteRedundant) {
        // Kept with everything in it: the children get no pairs.
        pair.action = SYNC_ACTION_KEEP_TARGET_ONLY;
        ++c.nothingToDo;
        return S_OK;
    }
    const bool ask = task.useDefaultActions == 0;
    if (item.isFolder()) {
        pair.folder = item.kind;
        pair.action = ask ? SYNC_ACTION_ASK_DELETE : SYNC_ACTION_DELETE;
        // The folder and its content are counted separately: a folder with 3 unfiltered files that
        // needs asking gives 1 folder deletion, 3 deletions and 4 questions.
        ++c.plannedFolderDeletes;
        if (ask) ++c.deleteQuestionsLeft;
        SyncItemList none;
        // With an empty source list each child is again target-only and, unless it is a link,
        // comes back to this method.
        HRESULT hr = _enumItemPairsOneWay(context, none, item.children, pair.children);
        if (FAILED(hr)) LOG_FAILED(u" (CTaskOperator::_fillDeleteInfo)", hr);
        return hr;
    }
    if (pair.filtered) {
        pair.action = SYNC_ACTION_FILTERED;
        ++c.nothingToDo;
        return S_OK;
    }
    pair.action = ask ? SYNC_ACTION_ASK_DELETE : SYNC_ACTION_DELETE;
    ++c.plannedDeletes;
    if (ask) ++c.deleteQuestionsLeft;
    // A deletion counts as replaced bytes in the target folder and adds nothing to bytesToCopy.
    targetBytesToReplace(context) += item.size;
    return S_OK;
}

// The first match decides, in this order: different kinds, two folders, filter, special file,
// times. So a filtered file is reported as filtered even when it is unchanged, unlike in the
// two-way method.
HRESULT CTaskOperator::_fillOneWayOverwriteInfo(_DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target,
                                                _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context) {
    _DUVA_TASK_COUNTERS& c = context.counters;
    const _DUVA_TASK_DATA& task = context.task;
    if (source.isFolder() != target.isFolder()) {
        pair.action = SYNC_ACTION_TYPE_CLASH;
        ++c.plannedClashes;
        return S_OK;
    }
    if (source.isFolder()) {
        pair.folder = source.kind;
        pair.action = SYNC_ACTION_FOLDER_BOTH;
        ++c.nothingToDo;
        HRESULT hr = _enumItemPairsOneWay(context, source.children, target.children, pair.children);
        if (FAILED(hr)) LOG_FAILED(u" (CTaskOperator::_fillOneWayOverwriteInfo)", hr);
        return hr;
    }
    // The filter comes before the times.
    if (pair.filtered) {
        pair.action = SYNC_ACTION_FILTERED;
        ++c.nothingToDo;
        return S_OK;
    }
    if (source.isSpecialFile() || target.isSpecialFile()) return _pairSpecialFile(context, pair);
    // Only the times decide; sizes are not compared. A source 2 seconds newer than its target
    // still counts as the same, one 3 seconds newer gives 1 and is copied.
    const int newer = engine::compareItemTimes(source.time, target.time);
    if (newer == 0) {
        pair.action = SYNC_ACTION_SAME;
        ++c.nothingToDo;
        return S_OK;
    }
    // A newer target is kept, overwritten or asked about, depending on the settings. An older
    // target is overwritten without a question, even when default actions are off.
    if (newer < 0 && task.useDefaultActions && !task.overwriteNewer) {
        pair.action = SYNC_ACTION_KEEP_NEWER_TARGET;
        ++c.nothingToDo;
        return S_OK;
    }
    if (newer < 0 && !task.useDefaultActions) {
        pair.action = SYNC_ACTION_ASK_OVERWRITE;
        ++c.overwriteQuestionsLeft;
    } else {
        pair.action = SYNC_ACTION_OVERWRITE;
    }
    // A pair that still waits for an answer is counted here as well. A source of 500 bytes over a
    // target of 300 adds 500 to copy and 300 to replace.
    ++c.plannedOverwrites;
    c.bytesToCopy += source.size;
    targetBytesToReplace(context) += target.size;
    return S_OK;
}

HRESULT CTaskOperator::_fillBiWayOverwriteInfo(_DUVA_SYNC_ITEM& item1, _DUVA_SYNC_ITEM& item2,
                                               _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context) {
    _DUVA_TASK_COUNTERS& c = context.counters;
    if (item1.isFolder() != item2.isFolder()) {
        pair.action = SYNC_ACTION_TYPE_CLASH;
        ++c.plannedClashes;
        return S_OK;
    }
    if (item1.isFolder()) {
        pair.folder = item1.kind;
        pair.action = SYNC_ACTION_FOLDER_BOTH;
        ++c.nothingToDo;
        HRESULT hr = _enumItemPairsBiWay(context, item1.children, item2.children, pair.children);
        if (FAILED(hr)) LOG_FAILED(u" (CTaskOperator::_fillBiWayOverwriteInfo)", hr);
        return hr;
    }
    if (item1.isSpecialFile() || item2.isSpecialFile()) {
        // The special one is the target, the item its line names.
        if (item1.isSpecialFile() && !item2.isSpecialFile()) std::swap(pair.source, pair.target);
        if (pair.filtered) {
            pair.action = SYNC_ACTION_FILTERED;
            ++c.nothingToDo;
            return S_OK;
        }
        return _pairSpecialFile(context, pair);
    }
    // The times come before the filter.
    const int newer = engine::compareItemTimes(item1.time, item2.time);
    // An unchanged file is reported as the same here even if the filter excludes it.
    if (newer == 0) {
        pair.action = SYNC_ACTION_SAME;
        ++c.nothingToDo;
        return S_OK;
    }
    // The newer one is the source.
    if (newer < 0) std::swap(pair.source, pair.target);
    if (pair.filtered) {
        pair.action = SYNC_ACTION_FILTERED;
        ++c.nothingToDo;
        return S_OK;
    }
    pair.action = SYNC_ACTION_OVERWRITE;
    ++c.plannedOverwrites;
    // The sizes come from the pair, which is in copy order by now, but the side comes from newer.
    // If item 1 is newer, with 500 bytes over 300, bytesToCopy grows by 500 and bytesToReplace2 by
    // 300; if item 2 is newer, bytesToReplace1 is charged.
    c.bytesToCopy += pair.source.size;
    (newer > 0 ? c.bytesToReplace2 : c.bytesToReplace1) += pair.target.size;
    return S_OK;
}

// Only the labels for creating and deleting an item depend on the data type; any type other than
// DATA_TYPE_FILE gets the keys ending in 3.
HRESULT CTaskOperator::_loadUIStrings(std::uint32_t dataType) {
    const bool files = dataType == DATA_TYPE_FILE;
    LogLabels& labels = state_.labels;
    const struct {
        const char16_t* key;
        std::u16string* label;
    } reads[] = {
        {files ? u"LOG_SYNC_CREATE1" : u"LOG_SYNC_CREATE3", &labels.createItem},
        {files ? u"LOG_SYNC_DELETE1" : u"LOG_SYNC_DELETE3", &labels.deleteItem},
        {u"LOG_SYNC_SUCCESS", &labels.success},
        {u"LOG_SYNC_FAILED", &labels.failed},
        {u"LOG_SYNC_CREATE2", &labels.createFolder},
        {u"LOG_SYNC_DELETE2", &labels.deleteFolder},
        {u"LOG_SYNC_OVERWRITE", &labels.overwrite},
        {u"LOG_SUM_SKIP", &labels.skipped},
        {u"LOG_SYNC_LINK", &labels.folderLink},
    };
    // The first label that cannot be read ends the loop, and _attachDataAccess turns that code
    // into a throw.
    for (const auto& r : reads) {
        RETURN_IF_FAILED(u" (CTaskOperator::_loadUIStrings)", strings_->readString(u"LOG", r.key, *r.label));
    }
    return S_OK;
}

// The base walks succeed without making pairs. A derived class has to override both, as the fill
// methods reach a folder's children only through them.
HRESULT CTaskOperator::_enumItemPairsOneWay(_DUVA_TASK_CONTEXT&, SyncItemList&, SyncItemList&, SyncPairList&) {
    return S_OK;
}

HRESULT CTaskOperator::_enumItemPairsBiWay(_DUVA_TASK_CONTEXT&, SyncItemList&, SyncItemList&, SyncPairList&) {
    return S_OK;
}
