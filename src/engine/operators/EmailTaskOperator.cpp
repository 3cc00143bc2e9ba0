#include "engine/operators/EmailTaskOperator.h"

#include <algorithm>
#include <new>
#include <vector>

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

// One level in merge order; a list from another PC may come in any order.
std::vector<const _DUVA_SYNC_ITEM*> mailLevel(const SyncItemList& items) {
    std::vector<const _DUVA_SYNC_ITEM*> level;
    level.reserve(items.size());
    for (const _DUVA_SYNC_ITEM& it : items) level.push_back(&it);
    if (!std::is_sorted(level.begin(), level.end(), mailBefore)) std::stable_sort(level.begin(), level.end(), mailBefore);
    return level;
}

// < 0: the first item stands alone; > 0: the second does; 0: the two form one pair (two
// folders, or two messages of exactly the same time).
int mailMerge(const _DUVA_SYNC_ITEM* a, const _DUVA_SYNC_ITEM* b) {
    if (!b) return -1;
    if (!a) return 1;
    const int c = compareKeys(*a, *b);
    if (c != 0) return c;
    if (a->isFolder() && b->isFolder()) return 0;
    if (!a->isFolder() && !b->isFolder() && a->time.ticks() == b->time.ticks()) return 0;
    return mailBefore(a, b) ? -1 : 1;
}

} // namespace

CEmailTaskOperator::CEmailTaskOperator(CInterface* mainWindow, CConnectionMgr* connection, CRestorePoint* restorePoint,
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

HRESULT CEmailTaskOperator::_enumItemPairsOneWay(_DUVA_TASK_CONTEXT& context, const SyncItemList& source,
                                                 const SyncItemList& target, SyncPairList& pairs) {
    const std::u16string& targetRoot =
        context.task.direction == SYNC_DIRECTION_1_TO_2 ? context.task.folder2 : context.task.folder1;
    const auto src = mailLevel(source);
    const auto tgt = mailLevel(target);
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        if (i == src.size() && j == tgt.size()) {
            _setPlannedTotal(context);
            return S_OK;
        }
        if (stopRequested()) return LOG_FAILED(u" (CEmailTaskOperator::_enumItemPairsOneWay)", E_CANCELLED);
        const _DUVA_SYNC_ITEM* s = i < src.size() ? src[i] : nullptr;
        const _DUVA_SYNC_ITEM* t = j < tgt.size() ? tgt[j] : nullptr;
        _DUVA_SYNC_PAIR pair;
        HRESULT hr = S_OK;
        const int merge = mailMerge(s, t);
        if (merge < 0) {
            // Missing in the target: copied there (an older source message too).
            pair.source = *s;
            pair.target.fullPath = _targetPath(targetRoot, *s);
            pair.target.kind = s->kind;
            hr = filter_->getFilterResult(context.task.options, pair.source, pair.filtered);
            if (SUCCEEDED(hr)) hr = _fillCreateInfo(pair.source, pair, context, 0);
            ++i;
        } else if (merge > 0) {
            // Missing in the source: deleted, asked about or kept, by the task's defaults.
            pair.target = *t;
            hr = filter_->getFilterResult(context.task.options, pair.target, pair.filtered);
            if (SUCCEEDED(hr)) hr = _fillDeleteInfo(pair.target, pair, context);
            ++j;
        } else {
            pair.source = *s;
            pair.target = *t;
            pair.action = SYNC_ACTION_SAME;
            ++context.counters.nothingToDo;
            if (s->isFolder()) {
                // Carried out only through its children.
                pair.folder = s->kind;
                hr = _enumItemPairsOneWay(context, s->children, t->children, pair.children);
            }
            ++i;
            ++j;
        }
        if (FAILED(hr)) return LOG_FAILED(u" (CEmailTaskOperator::_enumItemPairsOneWay)", hr);
        pair.pairId = CPairIdCounter::next();
        pairs.push_back(std::move(pair));
    }
}

HRESULT CEmailTaskOperator::_enumItemPairsBiWay(_DUVA_TASK_CONTEXT& context, const SyncItemList& items1,
                                                const SyncItemList& items2, SyncPairList& pairs) {
    const std::u16string& root1 = context.task.folder1;
    const std::u16string& root2 = context.task.folder2;
    const auto l1 = mailLevel(items1);
    const auto l2 = mailLevel(items2);
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        if (i == l1.size() && j == l2.size()) {
            _setPlannedTotal(context);
            return S_OK;
        }
        if (stopRequested()) return LOG_FAILED(u" (CEmailTaskOperator::_enumItemPairsBiWay)", E_CANCELLED);
        const _DUVA_SYNC_ITEM* a = i < l1.size() ? l1[i] : nullptr;
        const _DUVA_SYNC_ITEM* b = j < l2.size() ? l2[j] : nullptr;
        _DUVA_SYNC_PAIR pair;
        HRESULT hr = S_OK;
        const int merge = mailMerge(a, b);
        if (merge != 0) {
            // On one side only: copied to the other, so that both end up holding it.
            const bool fromFolder2 = merge > 0;
            const _DUVA_SYNC_ITEM& item = fromFolder2 ? *b : *a;
            pair.source = item;
            pair.target.fullPath = _targetPath(fromFolder2 ? root1 : root2, item);
            pair.target.kind = item.kind;
            hr = filter_->getFilterResult(context.task.options, pair.source, pair.filtered);
            if (SUCCEEDED(hr)) hr = _fillCreateInfo(pair.source, pair, context, fromFolder2 ? 1 : 0);
            ++(fromFolder2 ? j : i);
        } else {
            pair.source = *a;
            pair.target = *b;
            pair.action = SYNC_ACTION_SAME;
            ++context.counters.nothingToDo;
            if (a->isFolder()) {
                pair.folder = a->kind;
                hr = _enumItemPairsBiWay(context, a->children, b->children, pair.children);
            } else {
                // Left out when either side is.
                std::int32_t filtered2 = 0;
                hr = filter_->getFilterResult(context.task.options, *a, pair.filtered);
                if (SUCCEEDED(hr)) hr = filter_->getFilterResult(context.task.options, *b, filtered2);
                pair.filtered = (pair.filtered || filtered2) ? 1 : 0;
            }
            ++i;
            ++j;
        }
        if (FAILED(hr)) return LOG_FAILED(u" (CEmailTaskOperator::_enumItemPairsBiWay)", hr);
        pair.pairId = CPairIdCounter::next();
        pairs.push_back(std::move(pair));
    }
}
