/*
 * Serves folders from the local file system, one level at a time. Both listRoots and
 * listSubFolders go through listFolders, which filters and sorts, and each listed folder is then
 * probed for sub-folders of its own. A listing therefore reads the folder itself and every shown
 * folder directly in it.
 */
#include "ui/core/LocalFolderSource.h"

#include <algorithm>
#include <vector>

#include "platform/folders/KnownFolders.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/Listing.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace {

// The shown sub-folders of a folder, sorted.
HRESULT listFolders(const std::u16string& path, std::vector<std::u16string>& names) {
    std::vector<platform::fs::DirEntry> entries;
    HRESULT hr = platform::fs::listFolder(path, entries);
    // On failure names is left as it was.
    if (FAILED(hr)) return hr;
    for (const platform::fs::DirEntry& e : entries)
        if (e.type == platform::fs::EntryType::Folder && !e.name.empty() && e.name.front() != u'.')
            names.push_back(e.name);
    // Names that differ only in case, such as "Docs" and "docs", compare equal at first; the exact
    // comparison then decides, so their order does not depend on the order of the directory
    // entries.
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        const int c = platform::compareNoCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return S_OK;
}

bool hasShownSubFolder(const std::u16string& path) {
    std::vector<std::u16string> names;
    // A folder that cannot be listed counts as having none, so it does not fail the listing of its
    // parent.
    return SUCCEEDED(listFolders(path, names)) && !names.empty();
}

} // namespace

LocalFolderSource::LocalFolderSource(std::u16string home)
    : home_(home.empty() ? platform::fromUtf8(platform::homeFolder()) : std::move(home)) {}

std::u16string LocalFolderSource::join(const std::u16string& parent, const std::u16string& name) const {
    return platform::path::join(parent, name);
}

HRESULT LocalFolderSource::listSubFolders(const std::u16string& path, FolderItemList& folders) {
    std::vector<std::u16string> names;
    HRESULT hr = listFolders(path, names);
    if (FAILED(hr)) return hr;
    // Items are appended; what the caller already has in folders stays.
    for (const std::u16string& name : names) {
        _DUVA_FOLDER_ITEM item;
        item.name = name;
        item.hasSubFolders = hasShownSubFolder(join(path, name)) ? 1 : 0;
        folders.push_back(std::move(item));
    }
    return S_OK;
}

HRESULT LocalFolderSource::listRoots(FolderItemList& roots) {
    std::vector<std::u16string> paths;
    // A home folder that is empty or does not exist is dropped, which leaves "/" as the only root.
    if (!home_.empty() && platform::fs::isFolder(home_)) paths.push_back(home_);
    paths.push_back(u"/");
    for (const std::u16string& path : paths) {
        _DUVA_FOLDER_ITEM root;
        root.name = path;
        // Set without looking, unlike the deeper levels, so it stays 1 even when the listing below
        // finds nothing.
        root.hasSubFolders = 1;
        // A root that cannot be read is shown without children.
        listSubFolders(path, root.children);
        roots.push_back(std::move(root));
    }
    return S_OK;
}
