#pragma once
// One prepared SQLite statement, finalized at the end of its life. Names travel as UTF-16BE
// blobs, so that no name is altered by a text conversion and blob order is code-unit order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::registry {

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    int prepareResult() const { return prepared_; }
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bindName(int index, std::u16string_view name);
    SqliteStatement& bindBlob(int index, const std::vector<std::uint8_t>& data);

    // SQLITE_ROW, SQLITE_DONE or an error (also the prepare error when that failed).
    int step();
    std::int64_t columnInt(int index) const;
    std::u16string columnName(int index) const;
    std::vector<std::uint8_t> columnBlob(int index) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    int prepared_ = 0;
};

// Runs a statement that returns no rows; SQLITE_DONE on success.
int execute(sqlite3* db, const char* sql);

} // namespace platform::registry
