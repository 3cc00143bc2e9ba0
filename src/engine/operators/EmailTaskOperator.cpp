#include "engine/operators/EmailTaskOperator.h"

#include <new>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "dataio/DataIO.h"
#include "dataio/ItemOrder.h"
#include "engine/operators/DataAccessFactory.h"

namespace {

int compareKeys(const _DUVA_SYNC_ITEM& a, const _DUVA_SYNC_ITEM& b) {
    return compareNames(a.relativePath, b.relativePath, NameOrder::FoldAsciiCase);
}

// The merge order: by key; on equal keys a message before a folder, of two messages the later first.
bool mailBefore(const _DUVA_SYNC_ITEM* a, const _DUVA_SYNC_ITEM* b) {
    const int c = compareKeys(*a, *b);
    if (c != 0) return c < 0;
    if (a->isFolder() != b->isFolder()) return !a->isFolder();
    return !a->isFolder() && a->time.ticks() > b->time.ticks();
}

// The mail walks' pairing: by key; on equal keys two folders, or two messages sent at exactly
// the same time, form one pair. Otherwise the item that comes first in merge order stands alone,
// as if its name were missing on the other side, and only its cursor moves on.
int mailMerge(const _DUVA_SYNC_ITEM& a, const _DUVA_SYNC_ITEM& b) {
    const int c = compareKeys(a, b);
    if (c != 0) return c;
    if (a.isFolder() && b.isFolder()) return 0;
    if (!a.isFolder() && !b.isFolder() && a.time.ticks() == b.time.ticks()) return 0;
    return mailBefore(&a, &b) ? -1 : 1;
}

} // namespace

CEmailTaskOperator::CEmailTaskOperator(CInterface* mainWindow, CConnectionManager* connection, CRestorePoint* restorePoint,
                                       const MailOperatorSeams& seams)
    : CTaskOperator(mainWindow, restorePoint, seams.uiStrings) {
    filter_.reset(new (std::nothrow) CSyncFilter(DATA_TYPE_EMAIL));
    if (!filter_) throw LOG_FAILED(u" (CEmailTaskOperator::CEmailTaskOperator)", E_POINTER);
    IDataAccessFactory& factory = seams.dataAccess ? *seams.dataAccess : IDataAccessFactory::processDefault();
    std::unique_ptr<CDataIO> access;
    const HRESULT hr = factory.createMailAccess(connection, access);
    _attachDataAccess(DATA_TYPE_EMAIL, hr, std::move(access), u" (CEmailTaskOperator::CEmailTaskOperator)");
}

CEmailTaskOperator::~CEmailTaskOperator() { filter_.reset(); }

std::u16string CEmailTaskOperator::_targetPath(const std::u16string& root, const _DUVA_SYNC_ITEM& item) const {
    const char16_t separator = dataAccess()->pathSeparator();
    std::u16string path = root;
    if (path.empty() || path.back() != separator) path += separator;
    return path + item.relativePath;
}

HRESULT CEmailTaskOperator::_enumItemPairsOneWay(_DUVA_TASK_CONTEXT& context, SyncItemList& source,
                                                 SyncItemList& target, SyncPairList& pairs) {
    const std::u16string& targetRoot =
        context.task.direction == SYNC_DIRECTION_1_TO_2 ? context.task.folder2 : context.task.folder1;
    RETURN_IF_FAILED(
        u" (CEmailTaskOperator::_enumItemPairsOneWay)",
        _pairLevels(
            context, engine::orderedLevel(source, mailBefore), engine::orderedLevel(target, mailBefore), mailMerge,
            pairs,
            // Missing in the target: copied there (an older source message too).
            [&](_DUVA_SYNC_ITEM& s, _DUVA_SYNC_PAIR& pair) {
                return _pairToCreate(*filter_, context, s, _targetPath(targetRoot, s), 0, pair);
            },
            // Missing in the source: deleted, asked about or kept, by the task's defaults.
            [&](_DUVA_SYNC_ITEM& t, _DUVA_SYNC_PAIR& pair) { return _pairToDelete(*filter_, context, t, pair); },
            [&](_DUVA_SYNC_ITEM& s, _DUVA_SYNC_ITEM& t, _DUVA_SYNC_PAIR& pair) {
                pair.source = std::move(s).withoutChildren();
                pair.target = std::move(t).withoutChildren();
                pair.action = SYNC_ACTION_SAME;
                ++context.counters.nothingToDo;
                if (!s.isFolder()) return S_OK;
                // Carried out only through its children.
                pair.folder = s.kind;
                return _enumItemPairsOneWay(context, s.children, t.children, pair.children);
            }));
    source.clear();
    target.clear();
    return S_OK;
}

HRESULT CEmailTaskOperator::_enumItemPairsBiWay(_DUVA_TASK_CONTEXT& context, SyncItemList& items1,
                                                SyncItemList& items2, SyncPairList& pairs) {
    const std::u16string& root1 = context.task.folder1;
    const std::u16string& root2 = context.task.folder2;
    RETURN_IF_FAILED(
        u" (CEmailTaskOperator::_enumItemPairsBiWay)",
        _pairLevels(
            context, engine::orderedLevel(items1, mailBefore), engine::orderedLevel(items2, mailBefore), mailMerge,
            pairs,
            // On one side only: copied to the other, so that both end up holding it.
            [&](_DUVA_SYNC_ITEM& a, _DUVA_SYNC_PAIR& pair) {
                return _pairToCreate(*filter_, context, a, _targetPath(root2, a), 0, pair);
            },
            [&](_DUVA_SYNC_ITEM& b, _DUVA_SYNC_PAIR& pair) {
                return _pairToCreate(*filter_, context, b, _targetPath(root1, b), 1, pair);
            },
            [&](_DUVA_SYNC_ITEM& a, _DUVA_SYNC_ITEM& b, _DUVA_SYNC_PAIR& pair) {
                pair.source = std::move(a).withoutChildren();
                pair.target = std::move(b).withoutChildren();
                pair.action = SYNC_ACTION_SAME;
                ++context.counters.nothingToDo;
                if (!a.isFolder())
                    return _filterEither(*filter_, context.task.options, pair.source, pair.target, pair.filtered);
                pair.folder = a.kind;
                return _enumItemPairsBiWay(context, a.children, b.children, pair.children);
            }));
    items1.clear();
    items2.clear();
    return S_OK;
}
