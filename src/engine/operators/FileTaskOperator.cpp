#include "engine/operators/FileTaskOperator.h"

#include <new>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "dataio/DataIO.h"
#include "engine/operators/DataAccessFactory.h"
#include "engine/operators/ItemLevel.h"
#include "platform/path/Path.h"

namespace {

// A pair for a name that exists on one side only: the item, and where it goes on the other side.
void fillOneSided(_DUVA_SYNC_PAIR& pair, const _DUVA_SYNC_ITEM& item, const std::u16string& otherRoot) {
    pair.source = item;
    pair.target.fullPath = platform::path::join(otherRoot, item.relativePath);
    pair.target.kind = item.kind;
}

} // namespace

CFileTaskOperator::CFileTaskOperator(CInterface* mainWindow, std::uint32_t transferType, CConnectionMgr* connection,
                                     CRestorePoint* restorePoint, const FileOperatorSeams& seams)
    : CTaskOperator(mainWindow, restorePoint, seams.uiStrings) {
    filter_.reset(new (std::nothrow) CSyncFilter(DATA_TYPE_FILE));
    if (!filter_) throw LOG_FAILED(u" (CFileTaskOperator::CFileTaskOperator)", E_POINTER);
    IDataAccessFactory& factory = seams.dataAccess ? *seams.dataAccess : IDataAccessFactory::processDefault();
    std::unique_ptr<CDataIO> access;
    const HRESULT hr = factory.createFileAccess(transferType, connection, access);
    _attachDataAccess(DATA_TYPE_FILE, hr, std::move(access), u" (CFileTaskOperator::CFileTaskOperator)");
}

CFileTaskOperator::~CFileTaskOperator() { filter_.reset(); }

HRESULT CFileTaskOperator::_checkItemList(const SyncItemList& items) {
    HRESULT hr = engine::checkRelativePaths(items, u"");
    if (FAILED(hr)) LOG_FAILED(u" (CFileTaskOperator::_checkItemList)", hr);
    return hr;
}

HRESULT CFileTaskOperator::_enumItemPairsOneWay(_DUVA_TASK_CONTEXT& context, const SyncItemList& source,
                                                const SyncItemList& target, SyncPairList& pairs) {
    const std::u16string& targetRoot =
        context.task.direction == SYNC_DIRECTION_1_TO_2 ? context.task.folder2 : context.task.folder1;
    // Lists from another PC may arrive in any order; the merge needs its own.
    const auto src = engine::orderedLevel(source);
    const auto tgt = engine::orderedLevel(target);
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        if (i == src.size() && j == tgt.size()) {
            _setPlannedTotal(context);
            return S_OK;
        }
        if (stopRequested()) return LOG_FAILED(u" (CFileTaskOperator::_enumItemPairsOneWay)", E_CANCELLED);
        const _DUVA_SYNC_ITEM* s = i < src.size() ? src[i] : nullptr;
        const _DUVA_SYNC_ITEM* t = j < tgt.size() ? tgt[j] : nullptr;
        _DUVA_SYNC_PAIR pair;
        HRESULT hr;
        if (s && (!t || s->relativePath < t->relativePath)) {
            fillOneSided(pair, *s, targetRoot);
            hr = filter_->getFilterResult(context.task.options, pair.source, pair.filtered);
            if (SUCCEEDED(hr)) hr = _fillCreateInfo(pair.source, pair, context, 0);
            ++i;
        } else if (t && (!s || t->relativePath < s->relativePath)) {
            pair.target = *t;
            hr = filter_->getFilterResult(context.task.options, pair.target, pair.filtered);
            if (SUCCEEDED(hr)) hr = _fillDeleteInfo(pair.target, pair, context);
            ++j;
        } else {
            pair.source = *s;
            pair.target = *t;
            hr = filter_->getFilterResult(context.task.options, pair.source, pair.filtered);
            if (SUCCEEDED(hr)) hr = _fillOneWayOverwriteInfo(pair.source, pair.target, pair, context);
            ++i;
            ++j;
        }
        if (FAILED(hr)) return LOG_FAILED(u" (CFileTaskOperator::_enumItemPairsOneWay)", hr);
        pair.pairId = CPairIdCounter::next();
        pairs.push_back(std::move(pair));
    }
}

HRESULT CFileTaskOperator::_enumItemPairsBiWay(_DUVA_TASK_CONTEXT& context, const SyncItemList& items1,
                                               const SyncItemList& items2, SyncPairList& pairs) {
    const std::u16string& root1 = context.task.folder1;
    const std::u16string& root2 = context.task.folder2;
    const auto l1 = engine::orderedLevel(items1);
    const auto l2 = engine::orderedLevel(items2);
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        if (i == l1.size() && j == l2.size()) {
            _setPlannedTotal(context);
            return S_OK;
        }
        if (stopRequested()) return LOG_FAILED(u" (CFileTaskOperator::_enumItemPairsBiWay)", E_CANCELLED);
        const _DUVA_SYNC_ITEM* a = i < l1.size() ? l1[i] : nullptr;
        const _DUVA_SYNC_ITEM* b = j < l2.size() ? l2[j] : nullptr;
        _DUVA_SYNC_PAIR pair;
        HRESULT hr;
        if (a && (!b || a->relativePath < b->relativePath)) {
            fillOneSided(pair, *a, root2);
            hr = filter_->getFilterResult(context.task.options, pair.source, pair.filtered);
            if (SUCCEEDED(hr)) hr = _fillCreateInfo(pair.source, pair, context, 0);
            ++i;
        } else if (b && (!a || b->relativePath < a->relativePath)) {
            fillOneSided(pair, *b, root1);
            hr = filter_->getFilterResult(context.task.options, pair.source, pair.filtered);
            if (SUCCEEDED(hr)) hr = _fillCreateInfo(pair.source, pair, context, 1);
            ++j;
        } else {
            pair.source = *a;
            pair.target = *b;
            // Left out when either side is.
            std::int32_t filtered2 = 0;
            hr = filter_->getFilterResult(context.task.options, *a, pair.filtered);
            if (SUCCEEDED(hr)) hr = filter_->getFilterResult(context.task.options, *b, filtered2);
            if (SUCCEEDED(hr)) {
                pair.filtered = (pair.filtered || filtered2) ? 1 : 0;
                hr = _fillBiWayOverwriteInfo(*a, *b, pair, context);
            }
            ++i;
            ++j;
        }
        if (FAILED(hr)) return LOG_FAILED(u" (CFileTaskOperator::_enumItemPairsBiWay)", hr);
        pair.pairId = CPairIdCounter::next();
        pairs.push_back(std::move(pair));
    }
}
