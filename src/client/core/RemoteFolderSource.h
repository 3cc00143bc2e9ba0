#pragma once
// A sharing server's folders over a connection: its shared folders (files) or its mail stores
// (mail). What the server sends is checked before it reaches the tree, the chosen path and the
// task file: a name with a control character or the path's separator (a shared root: anything
// but an absolute path) is left out, and an icon record that names no known folder icon
// becomes the plain one.
#include <cstdint>

#include "ui/core/IFolderSource.h"

class CConnectionManager;

class RemoteFolderSource : public IFolderSource {
public:
    // dataType: WIRE_DATA_FILES or WIRE_DATA_MAIL.
    RemoteFolderSource(CConnectionManager& connection, std::int32_t dataType)
        : connection_(connection), dataType_(dataType) {}

    HRESULT listRoots(FolderItemList& roots) override;
    HRESULT listSubFolders(const std::u16string& path, FolderItemList& folders) override;
    // Files: the server's '/' paths; mail: backslashes between the store and its folders.
    std::u16string join(const std::u16string& parent, const std::u16string& name) const override;

    // Whether a folder's name may be shown and chosen (a root of the file listing: its full path).
    bool acceptName(const std::u16string& name, bool root) const;

private:
    // Drops the records whose names are refused, their children checked the same way.
    void sanitize(FolderItemList& folders, bool roots) const;

    CConnectionManager& connection_;
    std::int32_t dataType_;
};
