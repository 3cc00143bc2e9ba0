#pragma once
// Folder and path icons as pixmaps: the drawing half of the icon lookup. Names come from
// CExtractIcon (the path classification and XDG icon names); the image comes from the desktop's
// icon theme, else from our built-in icons. Every chain ends at the built-in folder icon.
// GUI thread only.
#include <string>

#include <QPixmap>
#include <QString>

#include "common/records/FolderIcon.h"
#include "platform/error/HResult.h"

class CIconLoader {
public:
    // The icon of a folder as the desktop shows it: for a path that is no folder the plain
    // folder icon and the status (10, 12 or 13); for a network path the network icon. E_FAIL
    // for an empty path. `small` may be null.
    static HRESULT extractIcon(const std::u16string& path, QPixmap& large, QPixmap* small, int largeSize, int smallSize);
    // The icon a record names. A name the icon lookup would not give (a record from a peer or
    // a task file may hold anything) shows the plain folder icon.
    static HRESULT getIconByInfo(const _FOLDER_ICON& info, QPixmap& large, QPixmap* small, int largeSize, int smallSize);
    // Index 3 of the icon library: the plain folder.
    static HRESULT getIconByIndex(QPixmap& icon, int size);
    // The plain folder icon; returns `status`.
    static HRESULT getInvalidPathIcon(QPixmap& large, QPixmap* small, HRESULT status, int largeSize, int smallSize);
    static HRESULT getNetworkPathIcon(QPixmap& large, QPixmap* small, int largeSize, int smallSize);
    // The last resort: the home folder's icon, else the built-in folder icon.
    static HRESULT getDefaultIcon(const std::u16string& path, QPixmap& large, QPixmap* small, int largeSize, int smallSize);

    // An icon by XDG name at a size: the theme's, else the built-in one; null when neither.
    static QPixmap iconByName(const QString& name, int size);
    // Whether the desktop's theme is asked at all (tests and screenshots use the built-ins).
    static void setThemeIconsEnabled(bool enabled);

private:
    static HRESULT byName(const QString& name, QPixmap& large, QPixmap* small, int largeSize, int smallSize);
};
