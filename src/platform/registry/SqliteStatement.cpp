/*
 * Wraps one SQLite statement from prepare to finalize. The constructor keeps the prepare result,
 * the bind calls fill parameters and can be chained, and step() runs the statement or hands back
 * the prepare error. Columns may be read only after step() has given SQLITE_ROW.
 */
#include "platform/registry/SqliteStatement.h"

#include <sqlite3.h>

namespace platform::registry {

namespace {

std::vector<std::uint8_t> nameBytes(std::u16string_view name) {
    std::vector<std::uint8_t> out;
    out.reserve(name.size() * 2);
    for (char16_t c : name) {
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    }
    return out;
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) {
    prepared_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bindName(int index, std::u16string_view name) {
    return bindBlob(index, nameBytes(name));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call; bindName() depends on it, as its
// temporary vector is gone once it returns.
SqliteStatement& SqliteStatement::bindBlob(int index, const std::vector<std::uint8_t>& data) {
    // A zero-length blob must still be a blob, not NULL.
    if (stmt_) sqlite3_bind_blob64(stmt_, index, data.empty() ? "" : static_cast<const void*>(data.data()),
                                   data.size(), SQLITE_TRANSIENT);
    return *this;
}

int SqliteStatement::step() {
    if (prepared_ != SQLITE_OK) return prepared_;
    return sqlite3_step(stmt_);
}

std::int64_t SqliteStatement::columnInt(int index) const { return sqlite3_column_int64(stmt_, index); }

std::u16string SqliteStatement::columnName(int index) const {
    std::vector<std::uint8_t> b = columnBlob(index);
    std::u16string out;
    out.reserve(b.size() / 2);
    // The high byte comes first, so 01 41 gives U+0141; a last odd byte is ignored.
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) out += static_cast<char16_t>((b[i] << 8) | b[i + 1]);
    return out;
}

std::vector<std::uint8_t> SqliteStatement::columnBlob(int index) const {
    // SQLite owns this memory and may release it at the next step, hence the copy below.
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
    int n = sqlite3_column_bytes(stmt_, index);
    if (!p || n <= 0) return {};
    return std::vector<std::uint8_t>(p, p + n);
}

int execute(sqlite3* db, const char* sql) {
    SqliteStatement st(db, sql);
    int rc = st.step();
    return rc == SQLITE_ROW ? SQLITE_DONE : rc;
}

} // namespace platform::registry
