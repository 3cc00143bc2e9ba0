#pragma once
// A thin RAII layer over SQLite. Failures throw StoreError with a MAPI code.
#include <cstdint>
#include <string>

#include "msgstore/core/PropValue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace msgstore {

struct StoreError {
    HRESULT hr;
};

class SqliteDb {
public:
    // Opens (creating when `create`) the database; WAL journal, waits for other writers.
    SqliteDb(const std::string& path, bool create);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    void exec(const char* sql);
    std::int64_t lastRowId() const;
    sqlite3* handle() const { return db_; }
    [[noreturn]] void fail(int rc) const;

private:
    sqlite3* db_ = nullptr;
};

class Stmt {
public:
    Stmt(SqliteDb& db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, std::int64_t v);
    Stmt& bind(int i, const Bytes& v);
    Stmt& bind(int i, const std::string& utf8);
    Stmt& bindNull(int i);
    // True while a row is available.
    bool step();
    void run() {
        while (step()) {
        }
    }
    std::int64_t i64(int col) const;
    Bytes blob(int col) const;
    std::string text(int col) const;
    bool isNull(int col) const;

private:
    SqliteDb& db_;
    sqlite3_stmt* st_ = nullptr;
};

// A transaction; rolled back unless committed. Writers take the write lock at the start.
class Txn {
public:
    Txn(SqliteDb& db, bool write);
    ~Txn();
    void commit();

private:
    SqliteDb& db_;
    bool done_ = false;
};

} // namespace msgstore
