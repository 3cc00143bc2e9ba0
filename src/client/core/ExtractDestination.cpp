/*
 * Checks the chosen folder and makes it absolute with a closing separator. The remote form is
 * tested on the raw text, before the path is normalized. The destination is written only on
 * success.
 */
#include "client/core/ExtractDestination.h"

#include <unistd.h>

#include <cerrno>

#include <vector>

#include "client/core/ConflictItemFacts.h"
#include "platform/fs/FileInfo.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace p = platform::path;

namespace {

bool remoteForm(const std::u16string& path) {
    return path.size() >= 2 && ((path[0] == u'\\' && path[1] == u'\\') || (path[0] == u'/' && path[1] == u'/'));
}

std::u16string currentFolder() {
    std::vector<char> buf(4096);
    // ERANGE means the buffer is too small, so it doubles until the path fits; any other failure
    // falls back to the root.
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return u"/";
        buf.resize(buf.size() * 2);
    }
    return platform::fromUtf8(buf.data());
}

// The chosen folder made absolute in its plain form, with one trailing separator.
std::u16string absoluteOf(const std::u16string& path) {
    std::u16string full;
    p::normalize(path[0] == p::kSep ? path : p::join(currentFolder(), path), full);
    // The root already ends in its separator; another would make it "//".
    return full == u"/" ? full : full + p::kSep;
}

} // namespace

HRESULT extractDestination(const std::u16string& chosen, const dataio::icons::FolderIconContext& context,
                           std::u16string& destination) {
    if (chosen.empty() || remoteForm(chosen)) return E_INVALIDARG;
    std::u16string full = absoluteOf(chosen);
    // A local folder need not exist yet, but a network path has to be an existing one.
    if (isNetworkPath(context, full) && !platform::fs::isFolder(full)) return E_INVALIDARG;
    destination = std::move(full);
    return S_OK;
}
