/*
 * Turns a conflict item's icon source into a pixmap of the wanted size. None and MailPicture give
 * a null pixmap, so callers must cope with one.
 */
#include "client/windows/ConflictIcon.h"

#include <QIcon>
#include <QMimeDatabase>

#include "platform/fs/FileInfo.h"
#include "ui/qt/IconLoader.h"
#include "ui/qt/QtText.h"

using ui::qt::qs;

namespace {

QPixmap fileIcon(const std::u16string& path, int size) {
    // MatchExtension goes by the file name alone, so the content is not read and a file that is
    // already gone still gets its type.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(qs(path), QMimeDatabase::MatchExtension);
    // The exact type is tried before its family: for a PNG that is image-png, then
    // image-x-generic.
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        // Our own icon only when the theme is not asked (its pictures are the same everywhere).
        if (name.isEmpty() || !QIcon::hasThemeIcon(name)) continue;
        QPixmap themed = CIconLoader::iconByName(name, size);
        if (!themed.isNull()) return themed;
    }
    return CIconLoader::iconByName(QStringLiteral("text-x-generic"), size);
}

} // namespace

QPixmap conflictIconPixmap(ConflictIcon source, const std::u16string& path, int size) {
    switch (source) {
    case ConflictIcon::Network: {
        QPixmap icon;
        CIconLoader::getNetworkPathIcon(icon, nullptr, size, size);
        return icon;
    }
    case ConflictIcon::Path: {
        if (!platform::fs::isFolder(path)) return fileIcon(path, size);
        QPixmap icon;
        CIconLoader::extractIcon(path, icon, nullptr, size, size);
        return icon;
    }
    case ConflictIcon::None:
    case ConflictIcon::MailPicture:
        break;
    }
    return {};
}
