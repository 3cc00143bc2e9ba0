/*
 * Maps window handles to widgets through QPointer, so a widget destroyed before it is unregistered
 * reads back as null instead of a dangling pointer.
 */
#include "ui/bridge/OwnerWindows.h"

#include <unordered_map>

#include <QPointer>

namespace ui::bridge {

namespace {
std::unordered_map<platform::window::WindowHandle, QPointer<QWidget>>& owners() {
    // Built on first use, so it does not depend on the initialization order of other statics.
    static std::unordered_map<platform::window::WindowHandle, QPointer<QWidget>> map;
    return map;
}
} // namespace

void registerOwnerWidget(platform::window::WindowHandle handle, QWidget* widget) { owners()[handle] = widget; }

void unregisterOwnerWidget(platform::window::WindowHandle handle) { owners().erase(handle); }

QWidget* ownerWidget(platform::window::WindowHandle handle) {
    auto it = owners().find(handle);
    return it == owners().end() ? nullptr : it->second.data();
}

} // namespace ui::bridge
