/*
 * Passes both folder listings, result codes included, straight through from the borrowed mail
 * access, and builds a child's path from its parent's.
 */
#include "client/core/MailFolderSource.h"

#include "dataio/DataIO.h"

HRESULT MailFolderSource::listRoots(FolderItemList& roots) { return mail_.getSubFolders(u"", roots); }

HRESULT MailFolderSource::listSubFolders(const std::u16string& path, FolderItemList& folders) {
    return mail_.getSubFolders(path, folders);
}

std::u16string MailFolderSource::join(const std::u16string& parent, const std::u16string& name) const {
    return parent + u'\\' + name;
}
