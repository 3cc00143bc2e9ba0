#pragma once
// The remote form of a path: two backslashes, the host, a backslash, the path on that PC.
// This is the one test and split of it; CDataIO's remote-path operations and the restore
// store both go through here.
#include <string>
#include <string_view>

namespace remote_path {

inline bool isRemote(std::u16string_view path) { return path.substr(0, 2) == u"\\\\"; }

// Host and path of a remote form; false without a host and a path after it.
inline bool split(std::u16string_view path, std::u16string& host, std::u16string& rest) {
    std::size_t start = path.find_first_not_of(u'\\');
    std::size_t slash = start == std::u16string_view::npos ? std::u16string_view::npos : path.find(u'\\', start);
    if (slash == std::u16string_view::npos || slash == start || slash + 1 == path.size()) return false;
    host = std::u16string(path.substr(start, slash - start));
    rest = std::u16string(path.substr(slash + 1));
    return true;
}

} // namespace remote_path
