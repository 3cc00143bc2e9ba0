/*
 * Walks PATH from left to right and stops at the first match, so the order of its entries decides
 * between programs of the same name. The environment is read anew on each call.
 */
#include "platform/process/FindProgram.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::process {

std::string findProgram(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return {};
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate(folder);
        if (candidate.back() != '/') candidate += '/';
        candidate += name;
        struct stat st {};
        // Folders usually carry the execute bit too, so access alone would accept one. As stat
        // follows links, a link to a program counts.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace platform::process
