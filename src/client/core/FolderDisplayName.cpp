/*
 * Cuts the last component out of a folder path, after reducing a remote path to its path part.
 */
#include "client/core/FolderDisplayName.h"

#include "dataio/RemotePath.h"

std::u16string folderDisplayName(std::u16string_view path, bool mail) {
    std::u16string host, rest;
    if (remote_path::isRemote(path) && remote_path::split(path, host, rest)) path = rest;
    const char16_t sep = mail ? u'\\' : u'/';
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == sep) --end;
    if (end == 0) return {};
    // For "/a/docs/" end is 7 and pos is 2, giving "docs"; for "/" pos + 1 equals end, so the root
    // is returned whole.
    const std::size_t pos = path.rfind(sep, end - 1);
    if (pos == std::u16string_view::npos || pos + 1 == end) return std::u16string(path.substr(0, end));
    return std::u16string(path.substr(pos + 1, end - pos - 1));
}
