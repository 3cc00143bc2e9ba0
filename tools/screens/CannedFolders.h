#pragma once
// Folder sources with fixed contents for the screenshots, so that every machine draws the
// same trees: the mail stores of a mail profile, and a user's folders.
#include "ui/core/IFolderSource.h"

namespace screens {

class CannedMailFolders : public IFolderSource {
public:
    HRESULT listRoots(FolderItemList& roots) override;
    HRESULT listSubFolders(const std::u16string& path, FolderItemList& folders) override;
    std::u16string join(const std::u16string& parent, const std::u16string& name) const override;
};

class CannedFileFolders : public IFolderSource {
public:
    HRESULT listRoots(FolderItemList& roots) override;
    HRESULT listSubFolders(const std::u16string& path, FolderItemList& folders) override;
    std::u16string join(const std::u16string& parent, const std::u16string& name) const override;
};

} // namespace screens
