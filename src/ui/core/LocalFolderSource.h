#pragma once
// The folders of this PC's file system for the folder chooser: two roots, the home folder and
// the file system's root, each shown by its full path. Hidden folders (names starting with a
// dot) are left out; folders sort by name without regard to case.
#include <string>

#include "ui/core/IFolderSource.h"

class LocalFolderSource : public IFolderSource {
public:
    // `home` empty: the user's home folder.
    explicit LocalFolderSource(std::u16string home = {});

    HRESULT listRoots(FolderItemList& roots) override;
    HRESULT listSubFolders(const std::u16string& path, FolderItemList& folders) override;
    std::u16string join(const std::u16string& parent, const std::u16string& name) const override;

private:
    std::u16string home_;
};
