#pragma once
// A table: rows taken when the table is opened, columns, a cursor, sort and restriction.
// Cell values come from a row source, so a contents table reads only the columns asked for.
#include <memory>
#include <optional>
#include <vector>

#include "msgstore/core/ComObject.h"
#include "msgstore/core/PropValue.h"

namespace msgstore {

class RowSource {
public:
    virtual ~RowSource() = default;
    // The rows in their natural order, identified by keys.
    virtual std::vector<std::uint64_t> keys() = 0;
    // The value of property `id` in row `key`.
    virtual std::optional<PropValue> value(std::uint64_t key, mapi::ULONG id) = 0;
    // The code page of row `key`'s 8-bit text; 0 for the table's own.
    virtual mapi::ULONG codePage(std::uint64_t /*key*/) { return 0; }
};

// Rows held in memory; the key is the row's index.
class BagRowSource : public RowSource {
public:
    explicit BagRowSource(std::vector<PropBag> rows) : rows_(std::move(rows)) {}
    std::vector<std::uint64_t> keys() override;
    std::optional<PropValue> value(std::uint64_t key, mapi::ULONG id) override;

private:
    std::vector<PropBag> rows_;
};

class TableImpl final : public ComObject<mapi::IMAPITable> {
public:
    // `codePage`: the code page of the rows' 8-bit text.
    TableImpl(std::vector<mapi::ULONG> defaultColumns, std::shared_ptr<RowSource> source, mapi::ULONG codePage = 1252);

    HRESULT SetColumns(const mapi::SPropTagArray* columns, mapi::ULONG flags) override;
    HRESULT QueryColumns(mapi::ULONG flags, mapi::SPropTagArray** columns) override;
    HRESULT GetRowCount(mapi::ULONG flags, mapi::ULONG* count) override;
    HRESULT SeekRow(mapi::BOOKMARK origin, mapi::LONG rowCount, mapi::LONG* rowsSought) override;
    HRESULT SortTable(const mapi::SSortOrderSet* sortCriteria, mapi::ULONG flags) override;
    HRESULT Restrict(const mapi::SRestriction* restriction, mapi::ULONG flags) override;
    HRESULT QueryRows(mapi::LONG rowCount, mapi::ULONG flags, mapi::SRowSet** rows) override;
    HRESULT WaitForCompletion(mapi::ULONG flags, mapi::ULONG timeoutMs, mapi::ULONG* tableStatus) override;

protected:
    bool supports(const mapi::IID& iid) const override { return iid == mapi::IID_IMAPITable; }

private:
    std::optional<PropValue> cell(std::uint64_t key, mapi::ULONG tag);
    void rebuildView();

    std::shared_ptr<RowSource> source_;
    mapi::ULONG codePage_;
    std::vector<mapi::ULONG> columns_;
    std::vector<std::uint64_t> all_;   // natural order
    std::vector<std::uint64_t> view_;  // after restriction and sort
    std::vector<mapi::SSortOrder> sort_;
    std::optional<mapi::SBitMaskRestriction> restriction_;
    std::size_t cursor_ = 0;
};

} // namespace msgstore
