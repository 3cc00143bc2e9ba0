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
} // namespace qttest

#define DUVA_QT_UI_TESTS() \
    static ::testing::Environment* const duvaQtUiEnvironment_ = ::testing::AddGlobalTestEnvironment(new qttest::QtUiEnvironment)
