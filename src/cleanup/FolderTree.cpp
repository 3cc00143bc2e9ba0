/*
 * Opens the place's anchor and deletes the names below it as one relative path, folding "was not
 * there" into success. The anchor is opened on its own, so only the part below it is left to
 * deleteTree.
 */
#include "cleanup/FolderTree.h"

#include <cstdio>

#include "common/ResultCodes.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/Tree.h"
#include "platform/text/Utf.h"

HRESULT deleteFolderTree(const UserPlace& place) {
    // With no names below the anchor, the relative path would be empty and the target would be the
    // home folder itself.
    if (place.below.empty()) return E_FAIL;
    platform::fs::RootFolder anchor;
    HRESULT hr = platform::fs::RootFolder::open(platform::fromUtf8(place.anchor), anchor);
    std::string failed;
    if (SUCCEEDED(hr)) hr = platform::fs::deleteTree(anchor, place.relative(), &failed);
    // No such folder: nothing of the product there.
    if (SUCCEEDED(hr) || hr == E_FILE_NOT_FOUND || hr == E_PATH_NOT_FOUND) return S_OK;
    // The low 16 bits of the HRESULT hold the error code: 0x80070005 prints as 5.
    std::fprintf(stderr, "Could not delete %s (error %u)\n", (failed.empty() ? place.path() : failed).c_str(),
                 static_cast<unsigned>(hr) & 0xFFFFu);
    return E_FAIL;
}
