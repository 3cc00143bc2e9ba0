#pragma once
// What a test reads back after a run: the items its task log failed, and a file's mode.
#include <sys/stat.h>

#include <set>
#include <string>

namespace testenv {

// The names of the items of the log's failure lines ("[Failed] <operation>: <path> -<text>"),
// local paths or remote ones.
inline std::set<std::string> failedNames(const std::string& log) {
    std::set<std::string> names;
    for (std::size_t at = log.find("[Failed] "); at != std::string::npos; at = log.find("[Failed] ", at + 1)) {
        const std::size_t path = log.find(": ", at);
        const std::size_t end = log.find(" -", path);
        if (path == std::string::npos || end == std::string::npos) continue;
        const std::string full = log.substr(path + 2, end - path - 2);
        names.insert(full.substr(full.find_last_of("/\\") + 1));
    }
    return names;
}

// The permission bits of what stands at the path (not followed); 0 when nothing does.
inline mode_t modeOf(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace testenv
