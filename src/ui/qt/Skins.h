#pragma once
// Loading the embedded images by kind and id (SkinTable.h), and the built-in icons by name.
#include <QImage>
#include <QString>

#include "ui/qt/SkinTable.h"

namespace ui::qt {

// Makes the embedded images reachable; once per process, before the first load.
void initSkinResources();

// A null image when the table has no such image.
QImage loadSkin(SkinKind kind, int id);
// A null image for a name without a built-in icon.
QImage loadBuiltInIcon(const QString& name);
bool hasBuiltInIcon(const QString& name);

} // namespace ui::qt
