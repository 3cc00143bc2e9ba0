/*
 * Turns the two item lists of a file task into a tree of pairs, each with its planned action.
 * Construction makes the filter and the data access, which the base class then holds. The base
 * class has each list checked before it calls a walk, so the walks may join relative paths to the
 * task folders without testing them. A walk merges one level; for folders the base class's fill
 * methods call it again on the children. Both walks use up their lists, as items move into the
 * pairs.
 */
#include "engine/operators/FileTaskOperator.h"

#include <new>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "dataio/DataIO.h"
#include "engine/operators/DataAccessFactory.h"
#include "engine/operators/ItemLevel.h"
#include "platform/path/Path.h"

namespace {

// Where an item goes on the other side.
std::u16string targetPath(const std::u16string& otherRoot, const _DUVA_SYNC_ITEM& item) {
    return platform::path::join(otherRoot, item.relativePath.str());
}

} // namespace

CFileTaskOperator::CFileTaskOperator(CInterface* mainWindow, std::uint32_t transferType, CConnectionManager* connection,
                                     CRestorePoint* restorePoint, const FileOperatorSeams& seams)
    : CTaskOperator(mainWindow, restorePoint, seams.uiStrings) {
    // With nothrow a failed allocation gives a null pointer, so it leaves as a thrown result code
    // like the other failures here.
    filter_.reset(new (std::nothrow) CSyncFilter(DATA_TYPE_FILE));
    if (!filter_) throw LOG_FAILED(u" (CFileTaskOperator::CFileTaskOperator)", E_POINTER);
    IDataAccessFactory& factory = seams.dataAccess ? *seams.dataAccess : IDataAccessFactory::processDefault();
    std::unique_ptr<CDataIO> access;
    // hr and access go on untested: _attachDataAccess throws both for a failing code and for a
    // success that came without an object.
    const HRESULT hr = factory.createFileAccess(transferType, connection, access);
    _attachDataAccess(DATA_TYPE_FILE, hr, std::move(access), u" (CFileTaskOperator::CFileTaskOperator)");
}

CFileTaskOperator::~CFileTaskOperator() { filter_.reset(); }

HRESULT CFileTaskOperator::_checkItemList(const SyncItemList& items) {
    HRESULT hr = engine::checkRelativePaths(items, u"");
    if (FAILED(hr)) LOG_FAILED(u" (CFileTaskOperator::_checkItemList)", hr);
    return hr;
}

HRESULT CFileTaskOperator::_enumItemPairsOneWay(_DUVA_TASK_CONTEXT& context, SyncItemList& source,
                                                SyncItemList& target, SyncPairList& pairs) {
    // Relative paths start at the task folder on every level, so the same root serves nested
    // calls: root /b and item x/y.txt give /b/x/y.txt.
    const std::u16string& targetRoot =
        context.task.direction == SYNC_DIRECTION_1_TO_2 ? context.task.folder2 : context.task.folder1;
    // Lists from another PC may arrive in any order; the merge needs its own.
    RETURN_IF_FAILED(
        u" (CFileTaskOperator::_enumItemPairsOneWay)",
        _pairLevels(
            context, engine::orderedLevel(source), engine::orderedLevel(target), engine::compareRelativePaths, pairs,
            [&](_DUVA_SYNC_ITEM& s, _DUVA_SYNC_PAIR& pair) {
                return _pairToCreate(*filter_, context, s, targetPath(targetRoot, s), 0, pair);
            },
            [&](_DUVA_SYNC_ITEM& t, _DUVA_SYNC_PAIR& pair) { return _pairToDelete(*filter_, context, t, pair); },
            [&](_DUVA_SYNC_ITEM& s, _DUVA_SYNC_ITEM& t, _DUVA_SYNC_PAIR& pair) {
                // s and t are still read after the move: their kind here, and size, time and
                // children in the fill method. Their texts must be read from the pair.
                pair.source = std::move(s).withoutChildren();
                pair.target = std::move(t).withoutChildren();
                // A link on either side ends the pair before any child walk, so nothing behind it
                // is planned.
                if (s.isFolderLink() || t.isFolderLink()) return _pairFolderLink(context, pair);
                HRESULT hr = filter_->getFilterResult(context.task.options, pair.source, pair.filtered);
                return SUCCEEDED(hr) ? _fillOneWayOverwriteInfo(s, t, pair, context) : hr;
            }));
    source.clear();
    target.clear();
    return S_OK;
}

HRESULT CFileTaskOperator::_enumItemPairsBiWay(_DUVA_TASK_CONTEXT& context, SyncItemList& items1,
                                               SyncItemList& items2, SyncPairList& pairs) {
    const std::u16string& root1 = context.task.folder1;
    const std::u16string& root2 = context.task.folder2;
    RETURN_IF_FAILED(
        u" (CFileTaskOperator::_enumItemPairsBiWay)",
        _pairLevels(
            context, engine::orderedLevel(items1), engine::orderedLevel(items2), engine::compareRelativePaths, pairs,
            [&](_DUVA_SYNC_ITEM& a, _DUVA_SYNC_PAIR& pair) {
                return _pairToCreate(*filter_, context, a, targetPath(root2, a), 0, pair);
            },
            [&](_DUVA_SYNC_ITEM& b, _DUVA_SYNC_PAIR& pair) {
                // The 1 says that the item lies in folder 2, so a folder's children are again
                // passed as the second list.
                return _pairToCreate(*filter_, context, b, targetPath(root1, b), 1, pair);
            },
            [&](_DUVA_SYNC_ITEM& a, _DUVA_SYNC_ITEM& b, _DUVA_SYNC_PAIR& pair) {
                pair.source = std::move(a).withoutChildren();
                pair.target = std::move(b).withoutChildren();
                if (a.isFolderLink() || b.isFolderLink()) return _pairFolderLink(context, pair);
                // Which side becomes the source is known only once the times are compared, so both
                // are filtered.
                HRESULT hr = _filterEither(*filter_, context.task.options, pair.source, pair.target, pair.filtered);
                return SUCCEEDED(hr) ? _fillBiWayOverwriteInfo(a, b, pair, context) : hr;
            }));
    items1.clear();
    items2.clear();
    return S_OK;
}
