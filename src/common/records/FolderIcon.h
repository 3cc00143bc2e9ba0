#pragma once
// Where a folder's icon comes from: the file that holds it and its index there. Travels with
// folder listings and is stored with a task's remote Folder 2.
#include <cstdint>
#include <string>
#include <string_view>

struct _FOLDER_ICON {
    std::u16string iconFile;     // as the icon lookup names it
    std::int32_t iconIndex = 0;

    friend bool operator==(const _FOLDER_ICON&, const _FOLDER_ICON&) = default;
};

// The XDG icon names a folder record may carry. A record from a peer naming anything else is
// shown with the plain folder icon.
namespace folder_icon {

constexpr const char16_t* kFolder = u"folder";
constexpr const char16_t* kHome = u"user-home";
constexpr const char16_t* kHardDisk = u"drive-harddisk";
constexpr const char16_t* kRemovable = u"drive-removable-media";
constexpr const char16_t* kOptical = u"media-optical";
constexpr const char16_t* kRemote = u"folder-remote";

constexpr const char16_t* kAllNames[] = {
    kFolder, kHome, kHardDisk, kRemovable, kOptical, kRemote, u"user-desktop", u"folder-documents",
    u"folder-download", u"folder-music", u"folder-pictures", u"folder-publicshare", u"folder-templates",
    u"folder-videos",
};

inline bool isKnownName(std::u16string_view name) {
    for (const char16_t* n : kAllNames)
        if (name == n) return true;
    return false;
}

} // namespace folder_icon
