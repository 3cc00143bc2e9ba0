#pragma once
// One open hive: an SQLite database of keys and values, and the hold on its lock file.
//
//   keys(id, parent, name, folded)        the root key is id 1; names unique per parent by
//                                         their case-folded form; ids never come back, so a
//                                         handle to a deleted key stays detectably stale
//   vals(key, name, folded, type, data)   unique per key by the folded name
//
// Every change is one transaction (BEGIN IMMEDIATE), every multi-step read one read
// transaction; a busy timeout lets several processes share the file. A per-user hive is in use
// while it is open: the opener holds a shared flock on "<hive>.lock"; loading a hive (another
// account's, for clean-up) takes that lock exclusively and fails at once while it is held.
// One connection serves the threads of one process through a mutex.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/RegistryTypes.h"

struct sqlite3;

namespace platform::registry {

class RegistryHive {
public:
    enum class Kind {
        User,     // shared lock; created 0700 folder / 0600 file
        Machine,  // no lock; created 0755 folder / 0644 file
        Loaded,   // exclusive lock taken without waiting; never created
    };
    static constexpr std::int64_t kRootKey = 1;

    // Opens the hive file at `path`. With `create` the file and its folders are made when
    // missing; without, a missing file (or folder) gives 2.
    static std::uint32_t open(const std::string& path, Kind kind, bool create, std::shared_ptr<RegistryHive>& out);
    ~RegistryHive();
    RegistryHive(const RegistryHive&) = delete;
    RegistryHive& operator=(const RegistryHive&) = delete;

    // Keys are addressed by a starting key and the names below it.
    std::uint32_t findKey(std::int64_t from, const std::vector<std::u16string>& names, std::int64_t& id);
    std::uint32_t createKey(std::int64_t from, const std::vector<std::u16string>& names, std::int64_t& id,
                            bool& created);
    // Without `tree` the key must have no sub-keys (5 otherwise). With `tree` and no names,
    // the key's values and sub-keys go and the key stays.
    std::uint32_t deleteKey(std::int64_t from, const std::vector<std::u16string>& names, bool tree);
    std::uint32_t subKeyNames(std::int64_t key, std::vector<std::u16string>& names);

    std::uint32_t setValue(std::int64_t key, std::u16string_view name, std::uint32_t type,
                           const std::vector<std::uint8_t>& data);
    std::uint32_t queryValue(std::int64_t key, std::u16string_view name, std::uint32_t& type,
                             std::vector<std::uint8_t>& data);
    std::uint32_t deleteValue(std::int64_t key, std::u16string_view name);
    std::uint32_t values(std::int64_t key, std::vector<ValueInfo>& out);
    // Reads a REG_QWORD (0 when missing), adds `delta`, clamps at 0 (when asked; else it
    // wraps like unsigned arithmetic) and writes it back, all in one transaction.
    std::uint32_t adjustQword(std::int64_t key, std::u16string_view name, std::int64_t delta, bool clampAtZero,
                              std::uint64_t& result);

private:
    RegistryHive() = default;
    std::uint32_t ensureSchema();
    std::uint32_t keyState(std::int64_t key);  // 0, or ERROR_KEY_DELETED
    std::uint32_t walk(std::int64_t from, const std::vector<std::u16string>& names, std::size_t count,
                       std::int64_t& id);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    int lockFd_ = -1;
};

} // namespace platform::registry
