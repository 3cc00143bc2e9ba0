/*
 * Keeps one path per connection under a mutex and refuses a new path that overlaps another
 * connection's. A request is compared with every held path in both directions, since locking a
 * parent folder conflicts with a lock below it just as the reverse does.
 */
#include "server/core/ShareLockTable.h"

#include <vector>

#include "common/ResultCodes.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace {

// Empty parts are dropped, so "\Inbox\\Work\" gives Inbox and Work. The views point into the
// caller's string.
std::vector<std::u16string_view> mailComponents(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// `inner` is `outer` or lies below it, component by component without regard to case.
bool mailInside(std::u16string_view inner, std::u16string_view outer) {
    auto in = mailComponents(inner);
    auto out = mailComponents(outer);
    // "inbox\Work" lies inside "Inbox", while "Inbox2" does not. An outer path without components
    // contains every path.
    if (out.size() > in.size()) return false;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!platform::equalsNoCase(in[i], out[i])) return false;
    return true;
}

} // namespace

bool CShareLockTable::overlaps(const std::u16string& a, const std::u16string& b) const {
    if (kind_ == Kind::Mail) return mailInside(a, b) || mailInside(b, a);
    return platform::path::isInside(a, b) || platform::path::isInside(b, a);
}

HRESULT CShareLockTable::lock(ConnectionId id, const std::u16string& path) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Erased before the scan, or the connection's own old path could refuse its new one.
    locks_.erase(id);
    for (const auto& [other, held] : locks_)
        if (overlaps(held, path)) return E_NET_LOCKED;
    locks_[id] = path;
    return S_OK;
}

HRESULT CShareLockTable::unlock(ConnectionId id) {
    std::lock_guard<std::mutex> hold(mutex_);
    locks_.erase(id);
    return S_OK;
}

std::u16string CShareLockTable::lockedPath(ConnectionId id) const {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = locks_.find(id);
    return it == locks_.end() ? std::u16string() : it->second;
}
