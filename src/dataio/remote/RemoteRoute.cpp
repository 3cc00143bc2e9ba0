/*
 * Splits remote paths into host and rest, joins them again, and builds the item copies and
 * numbered names that remote copies need.
 */
#include "dataio/remote/RemoteRoute.h"

#include "dataio/RemotePath.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"

namespace remote_route {

bool split(const std::u16string& path, std::u16string& host, std::u16string& rest) {
    if (!remote_path::isRemote(path)) return false;
    // The search skips the two leading backslashes: "\\pc\a\b" has its slash at 4, giving "pc" and
    // "a\b". A slash at 2 means an empty host.
    const std::size_t slash = path.find(u'\\', 2);
    if (slash == std::u16string::npos || slash == 2) return false;
    host = path.substr(2, slash - 2);
    rest = path.substr(slash + 1);
    return true;
}

_DUVA_SYNC_ITEM onServer(const _DUVA_SYNC_ITEM& item, const std::u16string& rest) {
    _DUVA_SYNC_ITEM copy = item;
    copy.fullPath = rest;
    // The children's paths are not rewritten to the server's form, so they are left out.
    copy.children.clear();
    return copy;
}

std::u16string remoteForm(const std::u16string& host, const std::u16string& path) { return u"\\\\" + host + u"\\" + path; }

std::u16string numberedName(const std::u16string& target, unsigned number) {
    const std::u16string suffix = platform::format(u" (%u)", number);
    const std::u16string extension = platform::path::extension(target);
    return target.substr(0, target.size() - extension.size()) + suffix + extension;
}

} // namespace remote_route
