#include "cleanup/FolderTree.h"

#include <cerrno>
#include <cstdio>

#include "cleanup/NoFollow.h"
#include "platform/error/Win32Error.h"

HRESULT deleteFolderTree(const UserPlace& place) {
    if (place.below.empty()) return E_FAIL;
    const std::vector<std::string> parents(place.below.begin(), place.below.end() - 1);
    FolderFd parent;
    int err = openFolderBelow(place.anchor, parents, parent);
    if (err == ENOENT) return S_OK;  // no such folder: nothing of the product there
    std::string failed;
    if (err == 0) {
        std::string where = place.anchor;
        for (const auto& n : parents) where += "/" + n;
        err = removeTreeAt(parent.get(), place.below.back(), where, failed);
        if (err == 0) return S_OK;
    }
    std::fprintf(stderr, "Could not delete %s (error %u)\n", (failed.empty() ? place.path() : failed).c_str(),
                 platform::win32FromErrno(err));
    return E_FAIL;
}
