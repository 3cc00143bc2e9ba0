#pragma once
// The work of one task in one run: list both folders through the data access, pair the two item
// lists into a tree and decide every pair's action, counting it into the task context. The file
// and mail operators supply the data access, the filter and the two pairing walks.
//
// Used by one worker thread; only stop() comes from another thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ResultCodes.h"
#include "common/records/TaskContext.h"
#include "engine/operators/ItemLevel.h"
#include "engine/operators/TaskRunState.h"
#include "platform/error/HResult.h"

class CSyncFilter;
class IUIStringSource;

class CTaskOperator {
public:
    CTaskOperator(const CTaskOperator&) = delete;
    CTaskOperator& operator=(const CTaskOperator&) = delete;
    virtual ~CTaskOperator();

    // Lists Folder 1 and Folder 2 into the context, then pairs them by the task's direction.
    virtual HRESULT compareItemList(_DUVA_TASK_CONTEXT& context);
    // Ends the walks at their next element and cancels a listing or copy in progress. Safe to
    // call from another thread.
    virtual HRESULT stop();
    virtual HRESULT checkFolderExist(const std::u16string& path, std::int32_t& exists);
    virtual HRESULT lockShareFolder(const std::u16string& path);
    virtual HRESULT unlockShareFolder(const std::u16string& path);
    // The pairs come from a listing of the folder taken before its lock (CDataIO::listedBefore).
    virtual void listedBefore(const std::u16string& path);
    // The folders the task's operations may act in (CDataIO::setWorkFolders): its two folders,
    // or an extract's destination. Nothing is written or deleted anywhere else.
    virtual HRESULT setWorkFolders(const std::vector<std::u16string>& folders);
    virtual void setCopyRename() { state_.copyRename = true; }
    virtual void clearCopyRename() { state_.copyRename = false; }
    // A run other than a normal one (preview, previewed sync, restore, extract), with its dialog.
    void setRunKind(RunKind kind, CInterface* dialog);

    // The task's run state; the pair processor carries the pairs out on it.
    TaskRunState& runState() { return state_; }
    const TaskRunState& runState() const { return state_; }

    // The labels of the task log's lines, read from section "LOG".
    const std::u16string& successLabel() const { return state_.labels.success; }
    const std::u16string& failedLabel() const { return state_.labels.failed; }
    const std::u16string& createItemLabel() const { return state_.labels.createItem; }
    const std::u16string& createFolderLabel() const { return state_.labels.createFolder; }
    const std::u16string& deleteItemLabel() const { return state_.labels.deleteItem; }
    const std::u16string& deleteFolderLabel() const { return state_.labels.deleteFolder; }
    const std::u16string& overwriteLabel() const { return state_.labels.overwrite; }

protected:
    // Throws the result code (HRESULT) when the main window or the log is missing. `strings`
    // null reads the process's UI-string file.
    CTaskOperator(CInterface* mainWindow, CRestorePoint* restorePoint, IUIStringSource* strings);

    // An item on one side only: create it on the other (a folder with all its children).
    virtual HRESULT _fillCreateInfo(_DUVA_SYNC_ITEM& item, _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context,
                                    std::int32_t fromFolder2);
    // An item on the target side of a one-way task only: delete, ask or keep it.
    virtual HRESULT _fillDeleteInfo(_DUVA_SYNC_ITEM& item, _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context);
    // A name on both sides of a one-way task.
    virtual HRESULT _fillOneWayOverwriteInfo(_DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target,
                                             _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context);
    // A name in both folders of a both-ways task: the newer file wins; nothing is asked or deleted.
    // The pair comes holding item1 as its source and item2 as its target.
    virtual HRESULT _fillBiWayOverwriteInfo(_DUVA_SYNC_ITEM& item1, _DUVA_SYNC_ITEM& item2,
                                            _DUVA_SYNC_PAIR& pair, _DUVA_TASK_CONTEXT& context);
    virtual HRESULT _loadUIStrings(std::uint32_t dataType);
    // The walks consume the lists they are given: each item's texts move into its pair, and a
    // level's list is emptied once its pairs are made.
    virtual HRESULT _enumItemPairsOneWay(_DUVA_TASK_CONTEXT& context, SyncItemList& source, SyncItemList& target,
                                         SyncPairList& pairs);
    virtual HRESULT _enumItemPairsBiWay(_DUVA_TASK_CONTEXT& context, SyncItemList& items1, SyncItemList& items2,
                                        SyncPairList& pairs);
    // A listing that passed the data access but that the walks must not trust (names that
    // leave the task's folders, for instance) fails here as a listing failure.
    virtual HRESULT _checkItemList(const SyncItemList& items);

    bool stopRequested() const { return state_.stop.load(std::memory_order_relaxed) != 0; }
    // Called by the derived constructor: the operator owns it from then on.
    void setDataAccess(std::unique_ptr<CDataIO> dataAccess);
    // The rest of a derived constructor: takes the data access the factory made (or throws its
    // failure) and reads the log labels of the data type. Failures are logged under `method`.
    void _attachDataAccess(std::uint32_t dataType, HRESULT created, std::unique_ptr<CDataIO> dataAccess,
                           const char16_t* method);
    // The 100 % of the task's progress, once its pairing is done.
    static void _setPlannedTotal(_DUVA_TASK_CONTEXT& context);
    // The one-sided cases of every walk, after the filter was asked about the item: an item to
    // create at `targetPath` (from Folder 2 when `fromFolder2`), or a target-only item of a
    // one-way task.
    HRESULT _pairToCreate(const CSyncFilter& filter, _DUVA_TASK_CONTEXT& context, _DUVA_SYNC_ITEM& item,
                          std::u16string targetPath, std::int32_t fromFolder2, _DUVA_SYNC_PAIR& pair);
    HRESULT _pairToDelete(const CSyncFilter& filter, _DUVA_TASK_CONTEXT& context, _DUVA_SYNC_ITEM& item,
                          _DUVA_SYNC_PAIR& pair);
    // A name that is a link to a folder on either side (its items already in the pair): left
    // alone on both sides, whatever the other side holds and whatever the filter says.
    HRESULT _pairFolderLink(_DUVA_TASK_CONTEXT& context, _DUVA_SYNC_PAIR& pair);
    // Two files of one name of which one (or both) is a FIFO, socket or device: the kinds come
    // before the times, so the pair is never the same file nor a newer target to keep; it is an
    // overwrite that fails its own item.
    HRESULT _pairSpecialFile(_DUVA_TASK_CONTEXT& context, _DUVA_SYNC_PAIR& pair);
    // A pair of two items is left out when the filter leaves out either of them.
    static HRESULT _filterEither(const CSyncFilter& filter, const _DUVA_TASK_OPTIONS& options, const _DUVA_SYNC_ITEM& a,
                                 const _DUVA_SYNC_ITEM& b, std::int32_t& filtered);
    // The body of a walk: merges two levels (engine::mergeLevels) into new pairs appended to
    // `pairs`. Before each pair the stop flag is looked at (0x800704C7); the branch of the case,
    // onlyA (item, pair), onlyB (item, pair) or both (item a, item b, pair), fills the pair and
    // decides it; a failure ends the walk with its code and drops the pair. Once both levels
    // are used up the planned total is set. The walk itself logs what this returns.
    template <class Level, class Compare, class OnlyA, class OnlyB, class Both>
    HRESULT _pairLevels(_DUVA_TASK_CONTEXT& context, const Level& a, const Level& b, Compare compare,
                        SyncPairList& pairs, OnlyA onlyA, OnlyB onlyB, Both both);
    CDataIO* dataAccess() const { return state_.dataAccess.get(); }

private:
    TaskRunState state_;
    IUIStringSource* strings_ = nullptr;
};

template <class Level, class Compare, class OnlyA, class OnlyB, class Both>
HRESULT CTaskOperator::_pairLevels(_DUVA_TASK_CONTEXT& context, const Level& a, const Level& b, Compare compare,
                                   SyncPairList& pairs, OnlyA onlyA, OnlyB onlyB, Both both) {
    const auto addPair = [&](auto&& fill) -> HRESULT {
        if (stopRequested()) return E_CANCELLED;
        _DUVA_SYNC_PAIR pair;
        const HRESULT hr = fill(pair);
        if (FAILED(hr)) return hr;
        pair.pairId = CPairIdCounter::next();
        pairs.push_back(std::move(pair));
        return S_OK;
    };
    const HRESULT hr = engine::mergeLevels(
        a, b, compare,
        [&](auto& x) { return addPair([&](_DUVA_SYNC_PAIR& pair) { return onlyA(x, pair); }); },
        [&](auto& y) { return addPair([&](_DUVA_SYNC_PAIR& pair) { return onlyB(y, pair); }); },
        [&](auto& x, auto& y) {
            return addPair([&](_DUVA_SYNC_PAIR& pair) { return both(x, y, pair); });
        });
    if (SUCCEEDED(hr)) _setPlannedTotal(context);
    return hr;
}
