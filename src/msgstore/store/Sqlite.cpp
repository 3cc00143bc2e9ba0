/*
 * Wraps a SQLite connection, its statements and its transactions in objects that release them on
 * destruction. A statement is prepared, bound, then stepped, and its columns are read while step
 * returns true. Result codes that signal failure pass through codeFor and are thrown as
 * StoreError.
 */
#include "msgstore/store/Sqlite.h"

#include <sqlite3.h>

#include "msgstore/api/MapiCodes.h"

namespace msgstore {

namespace {

HRESULT codeFor(int rc) {
    // The low byte is the primary code; extended codes add detail above it. For example 517
    // (SQLITE_BUSY_SNAPSHOT) & 0xFF is 5, SQLITE_BUSY.
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return mapi::MAPI_E_BUSY;
    case SQLITE_FULL: return makeHResult(0x8004010Du);  // MAPI_E_NOT_ENOUGH_DISK
    case SQLITE_NOMEM: return mapi::MAPI_E_NOT_ENOUGH_MEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return mapi::MAPI_E_CORRUPT_STORE;
    case SQLITE_CANTOPEN: return mapi::MAPI_E_NOT_FOUND;
    case SQLITE_READONLY:
    case SQLITE_PERM: return mapi::MAPI_E_NO_ACCESS;
    case SQLITE_IOERR: return makeHResult(0x80040116u);  // MAPI_E_DISK_ERROR
    default: return mapi::MAPI_E_CALL_FAILED;
    }
}

} // namespace

SqliteDb::SqliteDb(const std::string& path, bool create) {
    // NOMUTEX turns off SQLite's own locking of the connection, so callers must keep two threads
    // from using it at once.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and the destructor does not run
        // after a throwing constructor, so it is closed here.
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError{codeFor(rc)};
    }
    // Waits up to 30 seconds for a lock before reporting busy.
    sqlite3_busy_timeout(db_, 30000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // SQLite keeps this setting per connection, so it must be repeated at each open.
    exec("PRAGMA foreign_keys=ON");
}

SqliteDb::~SqliteDb() { sqlite3_close(db_); }

void SqliteDb::fail(int rc) const { throw StoreError{codeFor(rc)}; }

void SqliteDb::exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
}

std::int64_t SqliteDb::lastRowId() const { return sqlite3_last_insert_rowid(db_); }

Stmt::Stmt(SqliteDb& db, const char* sql) : db_(db) {
    int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &st_, nullptr);
    if (rc != SQLITE_OK) db.fail(rc);
}

Stmt::~Stmt() { sqlite3_finalize(st_); }

Stmt& Stmt::bind(int i, std::int64_t v) {
    if (int rc = sqlite3_bind_int64(st_, i, v); rc != SQLITE_OK) db_.fail(rc);
    return *this;
}
Stmt& Stmt::bind(int i, const Bytes& v) {
    // A null pointer would bind NULL, so empty bytes pass "" to stay a zero-length blob.
    // SQLITE_TRANSIENT makes SQLite copy the data, so the argument may be a temporary.
    int rc = sqlite3_bind_blob64(st_, i, v.empty() ? "" : static_cast<const void*>(v.data()), v.size(),
                                 SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) db_.fail(rc);
    return *this;
}
Stmt& Stmt::bind(int i, const std::string& utf8) {
    if (int rc = sqlite3_bind_text64(st_, i, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8); rc != SQLITE_OK)
        db_.fail(rc);
    return *this;
}
Stmt& Stmt::bindNull(int i) {
    if (int rc = sqlite3_bind_null(st_, i); rc != SQLITE_OK) db_.fail(rc);
    return *this;
}

bool Stmt::step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.fail(rc);
}

std::int64_t Stmt::i64(int col) const { return sqlite3_column_int64(st_, col); }
Bytes Stmt::blob(int col) const {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st_, col));
    int n = sqlite3_column_bytes(st_, col);
    // NULL and a zero-length blob both come back empty; isNull tells them apart.
    return p && n > 0 ? Bytes(p, p + n) : Bytes();
}
std::string Stmt::text(int col) const {
    // The text is fetched before its length because the fetch may convert the value and change its
    // byte count.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string();
}
bool Stmt::isNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

Txn::Txn(SqliteDb& db, bool write) : db_(db) { db_.exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); }

Txn::~Txn() {
    // Calls SQLite directly because exec throws, which a destructor must not do.
    if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Txn::commit() {
    db_.exec("COMMIT");
    // Set only after COMMIT succeeds, so a failed commit is still rolled back.
    done_ = true;
}

} // namespace msgstore
