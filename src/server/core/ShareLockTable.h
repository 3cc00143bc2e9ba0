#pragma once
// The shared-folder locks of one data type: each connection holds at most one path. A lock is
// refused while another connection holds a path that contains the new one or lies inside it,
// compared by whole components: file paths (already resolved by the path guard) at '/' and
// exactly, mail folder paths at '\' and without regard to case, as mail folder names compare.
#include <map>
#include <mutex>
#include <string>

#include "platform/error/HResult.h"
#include "server/core/PackageHandlerInterface.h"

class CShareLockTable {
public:
    enum class Kind { Files, Mail };
    explicit CShareLockTable(Kind kind) : kind_(kind) {}

    // Drops the connection's own entry first (a connection moves its lock, and a refused lock
    // leaves it with none), then 0, or E_NET_LOCKED when another connection's path overlaps.
    HRESULT lock(ConnectionId id, const std::u16string& path);
    // Drops the connection's entry, whatever path it holds. 0.
    HRESULT unlock(ConnectionId id);
    // The path the connection holds; empty when none.
    std::u16string lockedPath(ConnectionId id) const;

    // Whether one of the paths is the other or lies inside it.
    bool overlaps(const std::u16string& a, const std::u16string& b) const;

private:
    Kind kind_;
    mutable std::mutex mutex_;
    std::map<ConnectionId, std::u16string> locks_;
};
