#pragma once
// Where a folder's icon comes from, without drawing anything: an XDG icon name in a
// _FOLDER_ICON record (index 0), and the classification of a path that the icon choice and
// the task rows rest on.
#include <string>
#include <string_view>

#include "common/records/FolderIcon.h"
#include "platform/error/HResult.h"
#include "dataio/icons/FolderIconContext.h"

// Results of classifyPath (and of getFolderIconInfo for a path that is no existing folder).
constexpr HRESULT PATH_STATUS_FOLDER = 0;       // an existing folder, or a network path
constexpr HRESULT PATH_STATUS_NO_DRIVE = 10;    // no folder, and nothing it could lie on
constexpr HRESULT PATH_STATUS_CDROM = 12;       // no folder, on an optical disc
constexpr HRESULT PATH_STATUS_MISSING = 13;     // no folder, on a file system that is there

class CExtractIcon {
public:
    // A path in the remote form (two backslashes first) or on a network file system sets
    // `network` and returns 0 with name and parent empty. An empty path gives E_FAIL; a path
    // that is no existing folder gives 10 (not absolute), 12 (on an optical disc) or 13.
    // For an existing folder, name and parent are its last component and the folder above;
    // for "/" both are "/".
    static HRESULT classifyPath(const std::u16string& path, std::u16string& name, std::u16string& parent,
                                bool& network);
    static HRESULT classifyPath(const dataio::icons::FolderIconContext& context, const std::u16string& path,
                                std::u16string& name, std::u16string& parent, bool& network);

    // Fills the record with the icon name of the folder: "user-home", a user folder's icon
    // ("folder-documents", ...), "drive-harddisk", "drive-removable-media" or "media-optical"
    // for a mount point, "folder-remote" for a network path, else "folder"; index 0. A path
    // that is no existing folder returns its status (10, 12, 13) and leaves the record as it was.
    static HRESULT getFolderIconInfo(const std::u16string& path, _FOLDER_ICON& icon);
    static HRESULT getFolderIconInfo(const dataio::icons::FolderIconContext& context, const std::u16string& path,
                                     _FOLDER_ICON& icon);

    // True for the names getFolderIconInfo gives, so that a record from a peer can be checked.
    static bool isFolderIconName(std::u16string_view name);
};
