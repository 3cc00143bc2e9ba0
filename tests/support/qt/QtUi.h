#pragma once
// Tests of the control library: its start-up (images, palette, scaling) once per test program,
// and the built-in icons in place of the desktop's theme, so every machine draws the same.
#include <gtest/gtest.h>

#include "ui/qt/Application.h"
#include "ui/qt/IconLoader.h"

namespace qttest {
class QtUiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ui::qt::initQtApplication();
        CIconLoader::setThemeIconsEnabled(false);
    }
};
// Added once per test program, however many of its files ask for it.
inline ::testing::Environment* qtUiEnvironment() {
    static ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtUiEnvironment);
    return environment;
}
} // namespace qttest

#define DUVA_QT_UI_JOIN2(a, b) a##b
#define DUVA_QT_UI_JOIN(a, b) DUVA_QT_UI_JOIN2(a, b)
#define DUVA_QT_UI_TESTS()                                                                            \
    [[maybe_unused]] static ::testing::Environment* const DUVA_QT_UI_JOIN(duvaQtUiEnvironment, __COUNTER__) = \
        ::qttest::qtUiEnvironment()
