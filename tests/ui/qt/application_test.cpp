/*
 * Checks that startPowerEvents installs the relay returned by powerEvents even when the system bus
 * cannot be reached, so windows can subscribe regardless.
 */
#include <gtest/gtest.h>

#include "platform/window/Window.h"
#include "support/TestEnv.h"
#include "support/qt/QtUi.h"
#include "ui/core/PowerEvents.h"

DUVA_QT_UI_TESTS();

TEST(Application, PowerEventsAreInstalledEvenWithoutLogind) {
    // No socket exists at this path, so connecting to the bus fails.
    testenv::ScopedEnv noBus({{"DBUS_SYSTEM_BUS_ADDRESS", std::string("unix:path=/nonexistent/system_bus_socket")}});
    EXPECT_EQ(powerEvents(), nullptr);
    ui::qt::startPowerEvents("Product", "Running");
    ASSERT_NE(powerEvents(), nullptr);  // windows subscribe all the same
    platform::window::ScopedWindow w([](const platform::window::Message&) { return std::intptr_t{0}; });
    powerEvents()->subscribe(w.handle());
    powerEvents()->unsubscribe(w.handle());
}
