#pragma once
// Where a folder browser's folders come from: this PC's mail stores, this PC's file system,
// or (with the remote folder dialog) a sharing server over the connection.
#include <string>

#include "common/records/FolderItem.h"
#include "platform/error/HResult.h"

class IFolderSource {
public:
    virtual ~IFolderSource() = default;
    // The top level, each root with its sub-folders of one level as children.
    virtual HRESULT listRoots(FolderItemList& roots) = 0;
    // The sub-folders of a folder (one level).
    virtual HRESULT listSubFolders(const std::u16string& path, FolderItemList& folders) = 0;
    // The path of folder `name` inside `parent`, with the source's separator.
    virtual std::u16string join(const std::u16string& parent, const std::u16string& name) const = 0;
};
