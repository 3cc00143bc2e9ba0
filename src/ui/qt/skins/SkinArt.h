#pragma once
// The drawing of every image in the skin table and of the built-in icons.
#include <string_view>

#include <QImage>

#include "ui/qt/SkinTable.h"

namespace ui::qt::skins {

// The image of a table entry, at the entry's size.
QImage paintSkin(const SkinEntry& entry);
// A built-in icon by name, `size` pixels square.
QImage paintIcon(std::string_view name, int size);

} // namespace ui::qt::skins
