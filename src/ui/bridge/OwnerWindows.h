#pragma once
// The Qt widget behind a product window handle, so that a dialog asked for by a worker can open
// over the window that owns the question. GUI thread only.
#include <QWidget>

#include "platform/window/WindowHandle.h"

namespace ui::bridge {

void registerOwnerWidget(platform::window::WindowHandle handle, QWidget* widget);
void unregisterOwnerWidget(platform::window::WindowHandle handle);
// Null for a handle without a widget or whose widget is gone.
QWidget* ownerWidget(platform::window::WindowHandle handle);

} // namespace ui::bridge
