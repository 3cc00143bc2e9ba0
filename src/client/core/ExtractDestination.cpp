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
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return u"/";
        buf.resize(buf.size() * 2);
    }
    return platform::fromUtf8(buf.data());
}

std::u16string absoluteOf(const std::u16string& path) {
    const std::u16string full = path[0] == p::kSep ? path : p::join(currentFolder(), path);
    std::vector<std::u16string> kept;
    for (std::u16string& part : p::split(full)) {
        if (part == u".") continue;
        if (part == u"..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    std::u16string out;
    for (const std::u16string& part : kept) out += u"/" + part;
    return out + u"/";
}

} // namespace

HRESULT extractDestination(const std::u16string& chosen, const dataio::icons::FolderIconContext& context,
                           std::u16string& destination) {
    if (chosen.empty() || remoteForm(chosen)) return E_INVALIDARG;
    std::u16string full = absoluteOf(chosen);
    if (isNetworkPath(context, full) && !platform::fs::isFolder(full)) return E_INVALIDARG;
    destination = std::move(full);
    return S_OK;
}
