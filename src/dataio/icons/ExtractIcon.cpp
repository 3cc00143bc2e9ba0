/*
 * Classifies a path and picks the icon name for it. Both steps work on a FolderIconContext, which
 * holds the mounts, home and user folders; the overloads without one take a fresh snapshot from
 * the system on each call. getFolderIconInfo runs classifyPath first and chooses an icon only for
 * status 0, going from the most specific match to the plain folder.
 */
#include "dataio/icons/ExtractIcon.h"

#include "common/log/DebugLog.h"
#include "platform/fs/FileInfo.h"
#include "platform/path/Path.h"

namespace fs = platform::fs;
namespace path = platform::path;

namespace {

using folder_icon::kFolder;
using folder_icon::kHardDisk;
using folder_icon::kHome;
using folder_icon::kOptical;
using folder_icon::kRemote;
using folder_icon::kRemovable;

bool isRemoteForm(std::u16string_view p) { return p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\'; }

} // namespace

HRESULT CExtractIcon::classifyPath(const std::u16string& p, std::u16string& name, std::u16string& parent,
                                   bool& network) {
    return classifyPath(dataio::icons::FolderIconContext::fromSystem(), p, name, parent, network);
}

HRESULT CExtractIcon::classifyPath(const dataio::icons::FolderIconContext& context, const std::u16string& p,
                                   std::u16string& name, std::u16string& parent, bool& network) {
    network = false;
    if (isRemoteForm(p)) {
        network = true;
        name.clear();
        parent.clear();
        return PATH_STATUS_FOLDER;
    }
    if (p.empty()) return E_FAIL;
    if (p[0] != path::kSep) return PATH_STATUS_NO_DRIVE;
    const fs::MountEntry* mount = context.mounts.find(p);
    // Decided before isFolder, so a network path is accepted without looking at the folder itself.
    if (mount && fs::isNetworkFileSystem(mount->fsType)) {
        network = true;
        name.clear();
        parent.clear();
        return PATH_STATUS_FOLDER;
    }
    // Other than a folder, the nearest mount decides: 12 on an optical disc, otherwise 13.
    if (!fs::isFolder(p)) return mount && fs::isOpticalMount(*mount) ? PATH_STATUS_CDROM : PATH_STATUS_MISSING;
    // "/home/u/Music/" is trimmed to "/home/u/Music", giving name "Music" and parent "/home/u".
    std::u16string t = path::trimTrailing(p);
    if (t == u"/") {
        name = parent = t;
    } else {
        name = path::name(t);
        parent = path::parent(t);
    }
    return PATH_STATUS_FOLDER;
}

HRESULT CExtractIcon::getFolderIconInfo(const std::u16string& p, _FOLDER_ICON& icon) {
    return getFolderIconInfo(dataio::icons::FolderIconContext::fromSystem(), p, icon);
}

HRESULT CExtractIcon::getFolderIconInfo(const dataio::icons::FolderIconContext& context, const std::u16string& p,
                                        _FOLDER_ICON& icon) {
    std::u16string name, parent;
    bool network = false;
    HRESULT hr = classifyPath(context, p, name, parent, network);
    RETURN_IF_FAILED(u" (CExtractIcon::getFolderIconInfo)", hr);
    // The statuses 10, 12 and 13 are positive and pass as success codes, so the check above stops
    // only on E_FAIL and these need their own.
    if (hr != PATH_STATUS_FOLDER) return hr;
    const char16_t* chosen = kFolder;
    std::u16string t = path::trimTrailing(p);
    const fs::MountEntry* mount = nullptr;
    if (network) {
        chosen = kRemote;
    } else if (!context.home.empty() && t == path::trimTrailing(context.home)) {
        chosen = kHome;
    } else {
        // There is no break: if two entries name the same folder, the last one wins.
        for (const auto& dir : context.userDirs)
            if (dir.path == t) chosen = dir.icon.c_str();
        // Compares pointers, not texts: true only while no user folder has set the icon.
        if (chosen == kFolder && (mount = context.mounts.atMountPoint(t))) {
            if (fs::isOpticalMount(*mount)) chosen = kOptical;
            else if (context.isRemovable && context.isRemovable(*mount)) chosen = kRemovable;
            else chosen = kHardDisk;
        }
    }
    icon.iconFile = chosen;
    icon.iconIndex = 0;
    return S_OK;
}

bool CExtractIcon::isFolderIconName(std::u16string_view name) { return folder_icon::isKnownName(name); }
