/*
 * Keeps a tree of keys and their values in one SQLite file and maps failures to Win32 codes.
 * Opening checks or creates the file, takes the lock beside it where the kind calls for one,
 * connects, and builds the tables if the file is still blank. After that, each key or value
 * operation holds the mutex, starts a transaction and does its lookups; writers commit at the end,
 * and an early return rolls back. Names are matched by their folded form.
 */
#include "platform/registry/RegistryHive.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/error/Win32Error.h"
#include "platform/folders/KnownFolders.h"
#include "platform/registry/SqliteStatement.h"
#include "platform/text/Utf.h"

namespace platform::registry {

namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr int kSchemaVersion = 1;

// Run in order inside one transaction. The root row has parent 0, an id no key has, and takes id 1
// so that kRootKey finds it. The version is written last and must match kSchemaVersion, or the
// next open would answer ERROR_BADDB.
constexpr const char* kSchema[] = {
    "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name BLOB NOT NULL, "
    "folded BLOB NOT NULL)",
    "CREATE UNIQUE INDEX keys_by_name ON keys(parent, folded)",
    "CREATE TABLE vals(key INTEGER NOT NULL, name BLOB NOT NULL, folded BLOB NOT NULL, type INTEGER NOT NULL, "
    "data BLOB NOT NULL, PRIMARY KEY(key, folded)) WITHOUT ROWID",
    "INSERT INTO keys(id, parent, name, folded) VALUES(1, 0, x'', x'')",
    "PRAGMA user_version = 1",
};

// `db` may be null; when it is not, the system errno it recorded gives I/O and open failures a
// more exact code.
std::uint32_t fromSqlite(int rc, sqlite3* db) {
    int sysErr = db ? sqlite3_system_errno(db) : 0;
    // The low byte is the primary code: an extended 266 (a read error) becomes 10, SQLITE_IOERR.
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return 0;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return win32::ERROR_SHARING_VIOLATION;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return win32::ERROR_ACCESS_DENIED;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR: return ERROR_BADDB;  // an unexpected schema
    case SQLITE_FULL: return win32::ERROR_DISK_FULL;
    case SQLITE_NOMEM: return win32::ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_TOOBIG: return win32::ERROR_INVALID_PARAMETER;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR: return sysErr ? win32FromErrno(sysErr) : ERROR_REGISTRY_IO_FAILED;
    default: return ERROR_REGISTRY_IO_FAILED;
    }
}

// Rolls back on scope exit unless commit() succeeded, so callers can return at any point. Declared
// after the mutex guard, it ends before the mutex is released; declared before the statements, it
// outlives them. Readers never commit: the rollback just ends their read.
class Transaction {
public:
    // BEGIN IMMEDIATE takes the write lock at once, so what a writer reads cannot be changed by
    // another process before it writes. A plain BEGIN takes no lock until its first read.
    Transaction(sqlite3* db, bool write) : db_(db) { rc_ = execute(db, write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    ~Transaction() {
        if (rc_ == SQLITE_DONE && !done_) execute(db_, "ROLLBACK");
    }
    std::uint32_t begun() const { return fromSqlite(rc_, db_); }
    std::uint32_t commit() {
        int rc = execute(db_, "COMMIT");
        // A failed COMMIT can leave the transaction open, so `done_` stays false and the
        // destructor rolls back.
        if (rc == SQLITE_DONE) done_ = true;
        return fromSqlite(rc, db_);
    }

private:
    sqlite3* db_;
    int rc_ = SQLITE_OK;
    bool done_ = false;
};

std::vector<std::uint8_t> qwordBytes(std::uint64_t v) {
    std::vector<std::uint8_t> out(8);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
}

// Reverses qwordBytes by starting from the highest byte. It reads b[0] to b[7] unchecked, so the
// caller must make sure there are eight.
std::uint64_t qwordOf(const std::vector<std::uint8_t>& b) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

// Opens (creating when missing) "<hive>.lock" and takes the hive's lock.
std::uint32_t takeHiveLock(const std::string& hive, RegistryHive::Kind kind, int& outFd) {
    std::string path = hive + ".lock";
    // Read-only access is enough for flock. O_NONBLOCK keeps a FIFO at this path from hanging the
    // open, and O_NOFOLLOW refuses a symbolic link with ELOOP.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_CREAT | O_EXCL, 0600);
        // A hive loaded by a privileged clean-up must leave a lock file its owner can open.
        struct stat st{};
        if (fd >= 0 && ::geteuid() == 0 && ::stat(hive.c_str(), &st) == 0) {
            if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
                // Only root gets here; a failure leaves a root-owned file, which the owner's
                // next open then reports as access denied.
            }
        }
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) return errno == ELOOP ? win32::ERROR_ACCESS_DENIED : win32FromErrno(errno);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return win32::ERROR_ACCESS_DENIED;
    }
    if (kind == RegistryHive::Kind::Loaded) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            ::close(fd);
            return err == EWOULDBLOCK ? win32::ERROR_SHARING_VIOLATION : win32FromErrno(err);
        }
    } else {
        // A clean-up holds the lock only while it deletes a key tree; wait that out.
        auto deadline = std::chrono::steady_clock::now() + kLockWait;
        // LOCK_NB with a short sleep gives the wait an end, which a blocking flock would not have.
        // A holder or a signal means another try until the deadline; any other error returns at
        // once.
        while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            int err = errno;
            if ((err != EWOULDBLOCK && err != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                return err == EWOULDBLOCK ? win32::ERROR_SHARING_VIOLATION : win32FromErrno(err);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    outFd = fd;
    return 0;
}

std::uint32_t createHiveFile(const std::string& path, RegistryHive::Kind kind) {
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    if (int err = platform::createFolderTree(folder, kind == RegistryHive::Kind::Machine ? 0755 : 0700))
        return win32FromErrno(err);
    // An empty file is an empty database; making it ourselves fixes its mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    kind == RegistryHive::Kind::Machine ? 0644 : 0600);
    // An existing file is fine and stays as it is, mode and contents included.
    if (fd >= 0) ::close(fd);
    else if (errno != EEXIST) return win32FromErrnoAt(errno, path);
    return 0;
}

} // namespace

// Works in a fixed order: file, lock, connection, schema. The object is made before the lock is
// taken and owns both descriptor and connection, so its destructor releases whatever was taken
// when a later step fails. `out` stays empty on failure.
std::uint32_t RegistryHive::open(const std::string& path, Kind kind, bool create,
                                 std::shared_ptr<RegistryHive>& out) {
    out.reset();
    if (path.empty()) return win32::ERROR_PATH_NOT_FOUND;
    if (create && kind != Kind::Loaded) {
        if (std::uint32_t err = createHiveFile(path, kind)) return err;
    } else {
        struct stat st{};
        // A hive never written is a hive without keys: the key is missing, whatever folder is.
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR ? win32::ERROR_FILE_NOT_FOUND : win32FromErrno(errno);
        if (!S_ISREG(st.st_mode)) return win32::ERROR_ACCESS_DENIED;
    }

    std::shared_ptr<RegistryHive> hive(new RegistryHive());
    if (kind != Kind::Machine) {
        if (std::uint32_t err = takeHiveLock(path, kind, hive->lockFd_)) return err;
    }
    // Without SQLITE_OPEN_CREATE a file that vanished since the check is an error, not a new
    // database. A file we may only read is opened read-only, which ensureSchema checks.
    int rc = sqlite3_open_v2(path.c_str(), &hive->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) return fromSqlite(rc, hive->db_);
    sqlite3_extended_result_codes(hive->db_, 0);
    sqlite3_busy_timeout(hive->db_, kBusyTimeoutMs);
    if (std::uint32_t err = hive->ensureSchema()) return err;
    out = std::move(hive);
    return 0;
}

// The connection goes before the lock, so that the file is no longer in use once another process
// can take the lock.
RegistryHive::~RegistryHive() {
    if (db_) sqlite3_close_v2(db_);
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::uint32_t RegistryHive::ensureSchema() {
    auto version = [this](int& v) {
        SqliteStatement st(db_, "PRAGMA user_version");
        int rc = st.step();
        if (rc != SQLITE_ROW) return fromSqlite(rc, db_);
        v = static_cast<int>(st.columnInt(0));
        return 0u;
    };
    int v = 0;
    if (std::uint32_t err = version(v)) return err;
    if (v == kSchemaVersion) return 0;
    if (v != 0) return ERROR_BADDB;
    // Nothing was ever written: a hive we cannot write to holds no key at all.
    if (sqlite3_db_readonly(db_, "main") == 1) return win32::ERROR_FILE_NOT_FOUND;
    Transaction tx(db_, true);
    if (std::uint32_t err = tx.begun()) return err;
    // Read again under the write lock: two processes can both have seen 0, and the second must not
    // run the CREATE statements again.
    if (std::uint32_t err = version(v)) return err;
    if (v == kSchemaVersion) return 0;  // another process made it meanwhile
    for (const char* sql : kSchema) {
        int rc = execute(db_, sql);
        if (rc != SQLITE_DONE) return fromSqlite(rc, db_);
    }
    return tx.commit();
}

// Tells a deleted key from a missing name. It runs inside the caller's transaction, so the answer
// still holds for the statements that follow.
std::uint32_t RegistryHive::keyState(std::int64_t key) {
    SqliteStatement st(db_, "SELECT 1 FROM keys WHERE id = ?1");
    int rc = st.bind(1, key).step();
    if (rc == SQLITE_ROW) return 0;
    if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
    return fromSqlite(rc, db_);
}

// Follows the first `count` names down, one lookup per level; with none, `id` is `from` itself.
// The caller holds the mutex and a transaction. On a miss `id` is left at the last key found: for
// A (5), B (9) and a missing C it is 9, so it counts only when 0 is returned.
std::uint32_t RegistryHive::walk(std::int64_t from, const std::vector<std::u16string>& names, std::size_t count,
                                 std::int64_t& id) {
    if (std::uint32_t err = keyState(from)) return err;
    id = from;
    for (std::size_t i = 0; i < count; ++i) {
        SqliteStatement st(db_, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
        int rc = st.bind(1, id).bindName(2, foldCase(names[i])).step();
        if (rc == SQLITE_DONE) return win32::ERROR_FILE_NOT_FOUND;
        if (rc != SQLITE_ROW) return fromSqlite(rc, db_);
        id = st.columnInt(0);
    }
    return 0;
}

std::uint32_t RegistryHive::findKey(std::int64_t from, const std::vector<std::u16string>& names, std::int64_t& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    Transaction tx(db_, false);
    if (std::uint32_t err = tx.begun()) return err;
    return walk(from, names, names.size(), id);
}

// Goes down level by level, using the keys that exist and inserting the rest. With A present as 2
// and B missing, {A, B} inserts B under 2 and sets `created`. A failure at any level rolls back
// the earlier inserts, and `id` is written only after the commit.
std::uint32_t RegistryHive::createKey(std::int64_t from, const std::vector<std::u16string>& names, std::int64_t& id,
                                      bool& created) {
    std::lock_guard<std::mutex> lock(mutex_);
    created = false;
    Transaction tx(db_, true);
    if (std::uint32_t err = tx.begun()) return err;
    if (std::uint32_t err = keyState(from)) return err;
    std::int64_t cur = from;
    bool made = false;
    for (const auto& name : names) {
        std::u16string folded = foldCase(name);
        SqliteStatement find(db_, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
        int rc = find.bind(1, cur).bindName(2, folded).step();
        if (rc == SQLITE_ROW) {
            cur = find.columnInt(0);
            continue;
        }
        if (rc != SQLITE_DONE) return fromSqlite(rc, db_);
        SqliteStatement add(db_, "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)");
        rc = add.bind(1, cur).bindName(2, name).bindName(3, folded).step();
        if (rc != SQLITE_DONE) return fromSqlite(rc, db_);
        cur = sqlite3_last_insert_rowid(db_);
        made = true;
    }
    if (std::uint32_t err = tx.commit()) return err;
    id = cur;
    created = made;
    return 0;
}

// The root row cannot go: without names the call is refused or keeps its target, and with names
// the target is at least one level down.
std::uint32_t RegistryHive::deleteKey(std::int64_t from, const std::vector<std::u16string>& names, bool tree) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (names.empty() && !tree) return win32::ERROR_INVALID_PARAMETER;
    Transaction tx(db_, true);
    if (std::uint32_t err = tx.begun()) return err;
    std::int64_t target = 0;
    if (std::uint32_t err = walk(from, names, names.size(), target)) return err;
    if (!tree) {
        SqliteStatement child(db_, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        int rc = child.bind(1, target).step();
        if (rc == SQLITE_ROW) return win32::ERROR_ACCESS_DENIED;
        if (rc != SQLITE_DONE) return fromSqlite(rc, db_);
    }
    // The key stays only when a tree delete names no sub-key (its contents go).
    std::int64_t keep = names.empty() ? target : 0;
    // Values go first, because the sub-tree is found through the rows of `keys`. For a tree 1 > 2
    // > 3 with target 1, `sub` holds 1, 2 and 3. Without `tree` the target has no children, so
    // `sub` is the target alone.
    SqliteStatement vals(db_,
                         "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON "
                         "k.parent = sub.id) DELETE FROM vals WHERE key IN (SELECT id FROM sub)");
    int rc = vals.bind(1, target).step();
    if (rc != SQLITE_DONE) return fromSqlite(rc, db_);
    SqliteStatement keys(db_,
                         "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON "
                         "k.parent = sub.id) DELETE FROM keys WHERE id IN (SELECT id FROM sub) AND id <> ?2");
    // No key has id 0, so a `keep` of 0 spares nothing.
    rc = keys.bind(1, target).bind(2, keep).step();
    if (rc != SQLITE_DONE) return fromSqlite(rc, db_);
    return tx.commit();
}

// Sorting by the folded name gives the steady order that RegistryKey::enumSubKey indexes into. If
// a step fails midway, the names read so far are dropped.
std::uint32_t RegistryHive::subKeyNames(std::int64_t key, std::vector<std::u16string>& names) {
    std::lock_guard<std::mutex> lock(mutex_);
    names.clear();
    Transaction tx(db_, false);
    if (std::uint32_t err = tx.begun()) return err;
    if (std::uint32_t err = keyState(key)) return err;
    SqliteStatement st(db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded");
    st.bind(1, key);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) names.push_back(st.columnName(0));
    if (rc != SQLITE_DONE) {
        names.clear();
        return fromSqlite(rc, db_);
    }
    return 0;
}

std::uint32_t RegistryHive::setValue(std::int64_t key, std::u16string_view name, std::uint32_t type,
                                     const std::vector<std::uint8_t>& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    Transaction tx(db_, true);
    if (std::uint32_t err = tx.begun()) return err;
    // The table has no foreign key, so without this check a value could be written under a deleted
    // id and belong to nothing.
    if (std::uint32_t err = keyState(key)) return err;
    // An existing value keeps the spelling it was first written with.
    SqliteStatement st(db_,
                       "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                       "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    int rc = st.bind(1, key).bindName(2, name).bindName(3, foldCase(name)).bind(4, type).bindBlob(5, data).step();
    if (rc != SQLITE_DONE) return fromSqlite(rc, db_);
    return tx.commit();
}

// Looks for the value first and checks the key only on a miss, to choose between a deleted key and
// a missing value. A row found proves the key exists, since setters check the key and deleteKey
// removes both in one transaction.
std::uint32_t RegistryHive::queryValue(std::int64_t key, std::u16string_view name, std::uint32_t& type,
                                       std::vector<std::uint8_t>& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    Transaction tx(db_, false);
    if (std::uint32_t err = tx.begun()) return err;
    SqliteStatement st(db_, "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
    int rc = st.bind(1, key).bindName(2, foldCase(name)).step();
    if (rc == SQLITE_ROW) {
        type = static_cast<std::uint32_t>(st.columnInt(0));
        data = st.columnBlob(1);
        return 0;
    }
    if (rc != SQLITE_DONE) return fromSqlite(rc, db_);
    if (std::uint32_t err = keyState(key)) return err;
    return win32::ERROR_FILE_NOT_FOUND;
}

std::uint32_t RegistryHive::deleteValue(std::int64_t key, std::u16string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    Transaction tx(db_, true);
    if (std::uint32_t err = tx.begun()) return err;
    if (std::uint32_t err = keyState(key)) return err;
    SqliteStatement st(db_, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    int rc = st.bind(1, key).bindName(2, foldCase(name)).step();
    if (rc != SQLITE_DONE) return fromSqlite(rc, db_);
    // DELETE succeeds with no match too, so the change count tells a missing value apart.
    if (sqlite3_changes(db_) == 0) return win32::ERROR_FILE_NOT_FOUND;
    return tx.commit();
}

std::uint32_t RegistryHive::values(std::int64_t key, std::vector<ValueInfo>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    out.clear();
    Transaction tx(db_, false);
    if (std::uint32_t err = tx.begun()) return err;
    if (std::uint32_t err = keyState(key)) return err;
    // length() of a BLOB counts bytes, so the sizes come without copying the data out.
    SqliteStatement st(db_, "SELECT name, type, length(data) FROM vals WHERE key = ?1 ORDER BY folded");
    st.bind(1, key);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        out.push_back(ValueInfo{st.columnName(0), static_cast<std::uint32_t>(st.columnInt(1)),
                                static_cast<std::uint32_t>(st.columnInt(2))});
    }
    if (rc != SQLITE_DONE) {
        out.clear();
        return fromSqlite(rc, db_);
    }
    return 0;
}

// The write lock is held before the old value is read, so two callers adding 1 to 5 end at 7, not
// 6. `result` is written only after the commit.
std::uint32_t RegistryHive::adjustQword(std::int64_t key, std::u16string_view name, std::int64_t delta,
                                        bool clampAtZero, std::uint64_t& result) {
    std::lock_guard<std::mutex> lock(mutex_);
    Transaction tx(db_, true);
    if (std::uint32_t err = tx.begun()) return err;
    if (std::uint32_t err = keyState(key)) return err;
    std::uint64_t old = 0;
    {
        SqliteStatement st(db_, "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
        int rc = st.bind(1, key).bindName(2, foldCase(name)).step();
        if (rc == SQLITE_ROW) {
            if (st.columnInt(0) != REG_QWORD) return ERROR_UNSUPPORTED_TYPE;
            std::vector<std::uint8_t> data = st.columnBlob(1);
            if (data.size() != 8) return ERROR_DATATYPE_MISMATCH;
            old = qwordOf(data);
        } else if (rc != SQLITE_DONE) {
            return fromSqlite(rc, db_);
        }
    }
    // Negating in unsigned arithmetic also works for the lowest int64, whose magnitude 2^63 does
    // not fit in int64.
    std::uint64_t magnitude = delta < 0 ? 0 - static_cast<std::uint64_t>(delta) : static_cast<std::uint64_t>(delta);
    std::uint64_t value;
    // From 5, a delta of -8 gives 0 when clamping, else 2^64 - 3. An addition past the top wraps
    // in both cases.
    if (delta >= 0) value = old + magnitude;
    else if (clampAtZero && magnitude >= old) value = 0;
    else value = old - magnitude;
    SqliteStatement st(db_,
                       "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                       "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    int rc = st.bind(1, key).bindName(2, name).bindName(3, foldCase(name)).bind(4, REG_QWORD).bindBlob(5, qwordBytes(value)).step();
    if (rc != SQLITE_DONE) return fromSqlite(rc, db_);
    if (std::uint32_t err = tx.commit()) return err;
    result = value;
    return 0;
}

} // namespace platform::registry
