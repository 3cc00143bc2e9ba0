/*
 * Fetches folder lists over the connection and filters them before the caller gets them. Both list
 * calls go through getSubFolders and then sanitize, which walks the tree and puts each name to
 * acceptName; only the top level of listRoots is judged as roots. The data type given at
 * construction picks the rules for names and paths alike, so join puts together paths with the
 * separator that acceptName keeps out of names below the root.
 */
#include "client/core/RemoteFolderSource.h"

#include "common/log/DebugLog.h"
#include "dataio/icons/ExtractIcon.h"
#include "net/ConnectionManager.h"

namespace {

bool hasControl(const std::u16string& text) {
    for (char16_t c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

} // namespace

bool RemoteFolderSource::acceptName(const std::u16string& name, bool root) const {
    if (name.empty() || hasControl(name)) return false;
    if (dataType_ == WIRE_DATA_MAIL) return name.find(u'\\') == std::u16string::npos;
    if (root) {
        if (name.front() != u'/' || name.find(u'\\') != std::u16string::npos) return false;
        // Plain names between the slashes: the root is a place, not a way out of one.
        std::size_t start = 1;
        // "/srv/../etc" is cut into "srv" and then "..", which refuses it. "/" alone gives one
        // empty part and passes.
        while (start <= name.size()) {
            std::size_t end = name.find(u'/', start);
            if (end == std::u16string::npos) end = name.size();
            const std::u16string part = name.substr(start, end - start);
            if (part == u"." || part == u"..") return false;
            start = end + 1;
        }
        return true;
    }
    return name != u"." && name != u".." && name.find(u'/') == std::u16string::npos;
}

void RemoteFolderSource::sanitize(FolderItemList& folders, bool roots) const {
    for (auto it = folders.begin(); it != folders.end();) {
        if (!acceptName(it->name, roots)) {
            LOG_ERR(u" (RemoteFolderSource::sanitize)", u"A folder name of %d characters from the server was refused",
                    static_cast<int>(it->name.size()));
            // The refused record goes with its whole subtree. erase returns the next record, so
            // the iterator must not be advanced again.
            it = folders.erase(it);
            continue;
        }
        if (!it->icon.iconFile.empty() && !CExtractIcon::isFolderIconName(it->icon.iconFile)) it->icon = _FOLDER_ICON{};
        sanitize(it->children, false);
        ++it;
    }
}

HRESULT RemoteFolderSource::listRoots(FolderItemList& roots) {
    RETURN_IF_FAILED(u" (RemoteFolderSource::listRoots)", connection_.getSubFolders(dataType_, u"", roots));
    sanitize(roots, true);
    return S_OK;
}

HRESULT RemoteFolderSource::listSubFolders(const std::u16string& path, FolderItemList& folders) {
    RETURN_IF_FAILED(u" (RemoteFolderSource::listSubFolders)", connection_.getSubFolders(dataType_, path, folders));
    sanitize(folders, false);
    return S_OK;
}

std::u16string RemoteFolderSource::join(const std::u16string& parent, const std::u16string& name) const {
    if (dataType_ == WIRE_DATA_MAIL) return parent + u'\\' + name;
    // A parent that ends in the separator gets no second one: "/" and "home" give "/home", "/srv"
    // and "home" give "/srv/home".
    if (!parent.empty() && parent.back() == u'/') return parent + name;
    return parent + u'/' + name;
}
