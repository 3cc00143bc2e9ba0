#pragma once
// The mail stores of this PC and their folders, through a mail access (CMevro). Paths are the
// store's name and one folder name per level, joined by backslashes.
#include "ui/core/IFolderSource.h"

class CDataIO;

class MailFolderSource : public IFolderSource {
public:
    explicit MailFolderSource(CDataIO& mail) : mail_(mail) {}

    HRESULT listRoots(FolderItemList& roots) override;
    HRESULT listSubFolders(const std::u16string& path, FolderItemList& folders) override;
    std::u16string join(const std::u16string& parent, const std::u16string& name) const override;

private:
    CDataIO& mail_;
};
