/*
 * Turns an id or an icon name into a QImage read from the embedded resources. Both loaders
 * register the resource set and check the table or name list before they build a path.
 */
#include "ui/qt/Skins.h"

#include <mutex>

#include <QFile>

// The resource set is compiled into this library; its initialiser is a global function.
inline void initEmbeddedSkins() { Q_INIT_RESOURCE(skins); }

namespace ui::qt {

void initSkinResources() {
    static std::once_flag once;
    // Threads that load at the same time wait here until the registration has finished.
    std::call_once(once, [] { initEmbeddedSkins(); });
}

QImage loadSkin(SkinKind kind, int id) {
    initSkinResources();
    if (!findSkin(kind, id)) return {};
    return QImage(QString(":/skins/%1/%2.png").arg(kind == SkinKind::Bitmap ? "bitmap" : "png").arg(id));
}

bool hasBuiltInIcon(const QString& name) {
    for (std::string_view n : kBuiltInIconNames)
        if (name == QLatin1String(n.data(), static_cast<qsizetype>(n.size()))) return true;
    return false;
}

QImage loadBuiltInIcon(const QString& name) {
    initSkinResources();
    if (!hasBuiltInIcon(name)) return {};
    return QImage(QString(":/skins/icons/%1.png").arg(name));
}

} // namespace ui::qt
