#pragma once
// The images of the control library and the windows, all drawn by our own code at build time
// (skins/PaintSkins.cpp) and embedded as PNG resources. An image is found by its kind and id,
// as the windows name them. Each is drawn at twice its design size and shown at half size
// scaled to the screen, so the sizes below (pixels of the PNG) are what layouts follow.
#include <array>
#include <cstdint>
#include <string_view>

namespace ui::qt {

enum class SkinKind { Bitmap, Png };

struct SkinEntry {
    SkinKind kind;
    std::int32_t id;
    std::int32_t width;    // pixels of the PNG
    std::int32_t height;
    std::string_view use;
};

inline constexpr std::array<SkinEntry, 50> kSkinTable{{
    {SkinKind::Bitmap, 130, 8, 28, "header band: stretched part"},
    {SkinKind::Bitmap, 131, 240, 28, "header band: right end"},
    {SkinKind::Bitmap, 132, 40, 48, "footer button face: pressed"},
    {SkinKind::Bitmap, 133, 40, 48, "footer button face: normal"},
    {SkinKind::Bitmap, 134, 40, 48, "footer button face: hover"},
    {SkinKind::Bitmap, 158, 16, 100, "main window: bottom band, stretched over the width"},
    {SkinKind::Bitmap, 173, 16, 134, "title band at the top of the main, preview, restore and extract windows"},
    {SkinKind::Bitmap, 174, 16, 50, "main window: band under the title band (column titles)"},
    {SkinKind::Bitmap, 175, 16, 16, "progress bar: track"},
    {SkinKind::Bitmap, 176, 16, 16, "progress bar: filled part"},
    {SkinKind::Bitmap, 177, 16, 140, "task row background: selected"},
    {SkinKind::Bitmap, 178, 16, 140, "task row background: enabled"},
    {SkinKind::Bitmap, 179, 16, 140, "task row background: disabled"},
    {SkinKind::Png, 196, 64, 32, "direction arrow: both ways"},
    {SkinKind::Png, 197, 64, 32, "direction arrow: none chosen (no window uses it yet)"},
    {SkinKind::Png, 198, 64, 32, "direction arrow: Folder 2 to Folder 1"},
    {SkinKind::Png, 199, 64, 32, "direction arrow: Folder 1 to Folder 2"},
    {SkinKind::Png, 227, 96, 96, "client logo"},
    {SkinKind::Png, 271, 32, 32, "list mark: ticked"},
    {SkinKind::Png, 272, 32, 32, "list mark: ticked, greyed (no window uses it yet)"},
    {SkinKind::Png, 273, 32, 32, "list mark: unticked"},
    {SkinKind::Png, 274, 32, 32, "list mark: processing"},
    {SkinKind::Png, 275, 32, 32, "list mark: done"},
    {SkinKind::Png, 276, 32, 32, "list mark: failed"},
    {SkinKind::Png, 277, 32, 32, "list mark: skipped, or cannot be extracted"},
    {SkinKind::Png, 278, 32, 32, "list mark: waiting (no window uses it yet)"},
    {SkinKind::Png, 279, 32, 32, "legend: successful"},
    {SkinKind::Png, 280, 32, 32, "legend: processing"},
    {SkinKind::Png, 281, 32, 32, "legend: failed"},
    {SkinKind::Png, 282, 32, 32, "legend: skipped"},
    {SkinKind::Png, 286, 12, 56, "image button, pressed: left end"},
    {SkinKind::Png, 287, 8, 56, "image button, pressed: middle"},
    {SkinKind::Png, 288, 12, 56, "image button, pressed: right end"},
    {SkinKind::Png, 289, 12, 56, "image button, normal: left end"},
    {SkinKind::Png, 290, 8, 56, "image button, normal: middle"},
    {SkinKind::Png, 291, 12, 56, "image button, normal: right end"},
    {SkinKind::Png, 292, 12, 56, "image button, hover: left end"},
    {SkinKind::Png, 293, 8, 56, "image button, hover: middle"},
    {SkinKind::Png, 294, 12, 56, "image button, hover: right end"},
    {SkinKind::Bitmap, 295, 8, 56, "image button middle face: pressed"},
    {SkinKind::Bitmap, 296, 8, 56, "image button middle face: hover"},
    {SkinKind::Bitmap, 297, 8, 56, "image button middle face: normal"},
    {SkinKind::Png, 146, 240, 120, "sharing server: picture of the about box and of the main window's title band"},
    {SkinKind::Png, 150, 96, 96, "sharing server: main window picture"},
    {SkinKind::Png, 313, 96, 96, "mail picture (mail folders in rows and questions)"},
    {SkinKind::Png, 128, 64, 64, "client program icon (the windows' icon)"},
    {SkinKind::Png, 330, 64, 64, "message box icon: question (shown 32 by 32 at 96 dpi)"},
    {SkinKind::Png, 331, 64, 64, "message box icon: warning"},
    {SkinKind::Png, 332, 64, 64, "message box icon: information"},
    {SkinKind::Png, 333, 64, 64, "message box icon: error"},
}};

// The built-in icons by XDG name: exactly the folder icon names the icon lookup gives, the
// network icon and the generic file icon. Each is 64 by 64 pixels.
inline constexpr std::int32_t kBuiltInIconSize = 64;
inline constexpr std::array<std::string_view, 16> kBuiltInIconNames{{
    "folder", "user-home", "drive-harddisk", "drive-removable-media", "media-optical", "folder-remote",
    "user-desktop", "folder-documents", "folder-download", "folder-music", "folder-pictures",
    "folder-publicshare", "folder-templates", "folder-videos", "network-workgroup", "text-x-generic",
}};

inline constexpr const SkinEntry* findSkin(SkinKind kind, std::int32_t id) {
    for (const SkinEntry& e : kSkinTable)
        if (e.kind == kind && e.id == id) return &e;
    return nullptr;
}

} // namespace ui::qt
