/*
 * Serves a table as a cursor over a list of row keys, reading cell values from the row source when
 * they are needed. The natural key list is taken once at construction; SortTable and Restrict
 * store their criteria and have rebuildView derive the visible list from it. SeekRow moves the
 * cursor within that list, and QueryRows turns the next keys into property rows for the current
 * columns. Sorting, restricting and querying share one cell lookup, so they work on the same
 * converted values.
 */
#include "msgstore/core/TableImpl.h"

#include <algorithm>

#include "msgstore/core/Faults.h"
#include "msgstore/core/MapiAlloc.h"
#include "msgstore/core/PropCodec.h"

namespace msgstore {

using namespace mapi;

std::vector<std::uint64_t> BagRowSource::keys() {
    std::vector<std::uint64_t> k(rows_.size());
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = i;
    return k;
}

std::optional<PropValue> BagRowSource::value(std::uint64_t key, ULONG id) {
    if (key >= rows_.size()) return std::nullopt;
    auto it = rows_[key].find(id);
    if (it == rows_[key].end()) return std::nullopt;
    return it->second;
}

TableImpl::TableImpl(std::vector<ULONG> defaultColumns, std::shared_ptr<RowSource> source, ULONG codePage)
    : source_(std::move(source)), codePage_(codePage), columns_(std::move(defaultColumns)) {
    all_ = source_->keys();
    view_ = all_;
}

// Looks the property up by its ID alone, ignoring the type in tag, then hands the stored value to
// convertTo with the full tag.
std::optional<PropValue> TableImpl::cell(std::uint64_t key, ULONG tag) {
    std::optional<PropValue> v = source_->value(key, PROP_ID(tag));
    if (!v && PROP_ID(tag) == PROP_ID(PR_INSTANCE_KEY)) {
        // Every row has an instance key, unique within the table.
        Bytes b;
        putU64(b, key);
        v = PropValue{PR_INSTANCE_KEY, b};
    }
    if (!v) return std::nullopt;
    // 8-bit text needs a code page to be converted: the row's own if it names one, otherwise the
    // table's.
    if (v->type() == PT_STRING8 || v->type() == (PT_STRING8 | MV_FLAG)) {
        ULONG cp = source_->codePage(key);
        return convertTo(*v, tag, cp ? cp : codePage_);
    }
    return convertTo(*v, tag);
}

// Starts again from the natural order, so a new restriction replaces the last one instead of
// narrowing its result, and the stored sort still applies after it.
void TableImpl::rebuildView() {
    view_.clear();
    for (std::uint64_t key : all_) {
        if (restriction_) {
            std::optional<PropValue> v = cell(key, restriction_->ulPropTag);
            if (!v) continue;  // a row without the property matches neither relation
            ULONG bits = static_cast<ULONG>(v->asLong()) & restriction_->ulMask;
            bool zero = bits == 0;
            // Keeps the row when the masked bits agree with the relation. With mask 0x1 and value
            // 0x11, bits is 1 and zero is false, so BMR_EQZ drops the row and BMR_NEZ keeps it.
            if ((restriction_->relBMR == BMR_EQZ) != zero) continue;
        }
        view_.push_back(key);
    }
    if (!sort_.empty()) {
        // Fetch each sort key once.
        std::vector<std::pair<std::uint64_t, std::vector<std::optional<PropValue>>>> keyed;
        for (std::uint64_t key : view_) {
            std::vector<std::optional<PropValue>> ks;
            for (const SSortOrder& s : sort_) ks.push_back(cell(key, s.ulPropTag));
            keyed.emplace_back(key, std::move(ks));
        }
        // Stability leaves rows with equal keys in natural order. A missing value reaches
        // compareValues as null. Equal rows must give false both ways round, as std::stable_sort
        // requires, so descending tests c > 0 instead of negating the ascending result.
        std::stable_sort(keyed.begin(), keyed.end(), [this](const auto& a, const auto& b) {
            for (std::size_t i = 0; i < sort_.size(); ++i) {
                const PropValue* x = a.second[i] ? &*a.second[i] : nullptr;
                const PropValue* y = b.second[i] ? &*b.second[i] : nullptr;
                int c = compareValues(x, y);
                if (c != 0) return sort_[i].ulOrder == TABLE_SORT_DESCEND ? c > 0 : c < 0;
            }
            return false;
        });
        view_.clear();
        for (auto& k : keyed) view_.push_back(k.first);
    }
    // An old position has no meaning in the new view.
    cursor_ = 0;
}

HRESULT TableImpl::SetColumns(const SPropTagArray* columns, ULONG flags) {
    if (!columns || columns->cValues == 0) return MAPI_E_INVALID_PARAMETER;
    if (flags & ~(TBL_ASYNC | TBL_BATCH)) return MAPI_E_UNKNOWN_FLAGS;
    columns_ = tagList(columns);
    return S_OK;
}

HRESULT TableImpl::QueryColumns(ULONG /*flags*/, SPropTagArray** columns) {
    if (!columns) return MAPI_E_INVALID_PARAMETER;
    return makeTagArray(columns_, columns);
}

HRESULT TableImpl::GetRowCount(ULONG /*flags*/, ULONG* count) {
    if (!count) return MAPI_E_INVALID_PARAMETER;
    *count = static_cast<ULONG>(view_.size());
    return S_OK;
}

HRESULT TableImpl::SeekRow(BOOKMARK origin, LONG rowCount, LONG* rowsSought) {
    std::int64_t base;
    switch (origin) {
    case BOOKMARK_BEGINNING: base = 0; break;
    case BOOKMARK_CURRENT: base = static_cast<std::int64_t>(cursor_); break;
    case BOOKMARK_END: base = static_cast<std::int64_t>(view_.size()); break;
    default: return MAPI_E_INVALID_PARAMETER;
    }
    // The sum is 64-bit, so a large rowCount cannot overflow it. With 10 rows, the cursor at 7 and
    // rowCount 5, target 12 is clamped to 10 and rowsSought is 3. QueryRows relies on the cursor
    // never exceeding the view size.
    std::int64_t target = std::clamp<std::int64_t>(base + rowCount, 0, static_cast<std::int64_t>(view_.size()));
    if (rowsSought) *rowsSought = static_cast<LONG>(target - base);
    cursor_ = static_cast<std::size_t>(target);
    return S_OK;
}

HRESULT TableImpl::SortTable(const SSortOrderSet* sortCriteria, ULONG flags) {
    if (!sortCriteria) return MAPI_E_INVALID_PARAMETER;
    if (flags & ~(TBL_ASYNC | TBL_BATCH)) return MAPI_E_UNKNOWN_FLAGS;
    if (sortCriteria->cCategories) return MAPI_E_TOO_COMPLEX;  // no categorised views
    // Criteria are collected apart and checked first, so a refused call leaves the old sort and
    // view in force. An empty set is accepted and brings back natural order.
    std::vector<SSortOrder> s;
    for (ULONG i = 0; i < sortCriteria->cSorts; ++i) {
        const SSortOrder& o = sortCriteria->aSort[i];
        if (o.ulOrder != TABLE_SORT_ASCEND && o.ulOrder != TABLE_SORT_DESCEND) return MAPI_E_TOO_COMPLEX;
        if (PROP_TYPE(o.ulPropTag) & MV_FLAG) return MAPI_E_TOO_COMPLEX;
        s.push_back(o);
    }
    sort_ = std::move(s);
    rebuildView();
    return S_OK;
}

HRESULT TableImpl::Restrict(const SRestriction* restriction, ULONG flags) {
    if (flags & ~(TBL_ASYNC | TBL_BATCH)) return MAPI_E_UNKNOWN_FLAGS;
    if (!restriction) {
        restriction_.reset();
    } else {
        if (restriction->rt != RES_BITMASK) return MAPI_E_TOO_COMPLEX;
        const SBitMaskRestriction& r = restriction->res.resBitMask;
        if (r.relBMR != BMR_EQZ && r.relBMR != BMR_NEZ) return MAPI_E_INVALID_PARAMETER;
        // Kept as a copy, because a later SortTable evaluates it again.
        restriction_ = r;
    }
    rebuildView();
    return S_OK;
}

HRESULT TableImpl::QueryRows(LONG rowCount, ULONG flags, SRowSet** rows) {
    if (!rows) return MAPI_E_INVALID_PARAMETER;
    *rows = nullptr;
    if (flags & ~TBL_NOADVANCE) return MAPI_E_UNKNOWN_FLAGS;
    HRESULT fault;
    if (faults::fire(FaultKind::TableBusy, 0, fault)) return fault;
    if (rowCount < 0) return MAPI_E_NO_SUPPORT;  // reading backwards is not offered
    // Asking for more than is left gives a shorter set; at the end n is 0 and the call succeeds
    // with an empty one.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(rowCount), view_.size() - cursor_);
    void* block = nullptr;
    HRESULT hr = allocateBuffer(static_cast<ULONG>(CbSRowSet(static_cast<ULONG>(n ? n : 1))), &block);
    if (FAILED(hr)) return hr;
    auto* set = static_cast<SRowSet*>(block);
    // Grows only as rows are completed, so on a later failure freeRows gets a count that covers
    // just the rows whose properties are set.
    set->cRows = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t key = view_[cursor_ + i];
        std::vector<std::optional<PropValue>> vals;
        for (ULONG tag : columns_) vals.push_back(cell(key, tag));
        SPropValue* props = nullptr;
        hr = makePropArray(columns_, vals, &props);
        if (FAILED(hr)) {
            freeRows(set);
            return hr;
        }
        set->aRow[i].ulAdrEntryPad = 0;
        set->aRow[i].cValues = static_cast<ULONG>(columns_.size());
        set->aRow[i].lpProps = props;
        set->cRows = static_cast<ULONG>(i + 1);
    }
    // Moved last, so a call that failed part way can be repeated from the same row.
    if (!(flags & TBL_NOADVANCE)) cursor_ += n;
    *rows = set;
    return S_OK;
}

// Sorting and restricting finish within their own calls, so there is nothing to wait for and the
// timeout is ignored.
HRESULT TableImpl::WaitForCompletion(ULONG /*flags*/, ULONG /*timeoutMs*/, ULONG* tableStatus) {
    HRESULT fault;
    if (faults::fire(FaultKind::WaitNoSupport, 0, fault)) return fault;
    if (tableStatus) *tableStatus = TBLSTAT_COMPLETE;
    return S_OK;
}

} // namespace msgstore
