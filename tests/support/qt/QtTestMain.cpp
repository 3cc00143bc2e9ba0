// The main of the tests that need a Qt application: the offscreen platform unless a test run
// names another, Qt's own scaling off, and the bridge to the product's message queues. Tests of
// the control library add its start-up with DUVA_QT_UI_TESTS (QtUi.h).
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "platform/window/PromptService.h"
#include "ui/bridge/GuiMessagePump.h"
#include "ui/qt/QtPromptService.h"

// Qt, fontconfig and D-Bus keep caches for the life of the process; they are no leaks of ours.
// Neither is the C library's search list of a locale loaded from LOCPATH, which it never frees.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Core\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libQt6DBus\n"
           "leak:libdbus-1\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libQt6XcbQpa\nleak:libxcb\n"
           "leak:__argz_add_sep\n";
}

// Qt is not built for ThreadSanitizer: what its own worker threads (image scaling, the thread
// pool) do through the C library is not seen with their synchronisation, so it is not looked at.
// Every access of our code is.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\ncalled_from_lib:libQt6Gui.so.6\ncalled_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libQt6XcbQpa.so.6\ncalled_from_lib:libQt6DBus.so.6\n";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    QApplication app(argc, argv);
    ui::bridge::GuiMessagePump::install();
    ui::qt::QtPromptService prompts;
    platform::window::setPromptService(&prompts);
    const int result = RUN_ALL_TESTS();
    platform::window::setPromptService(nullptr);
    ui::bridge::GuiMessagePump::uninstall();
    return result;
}
