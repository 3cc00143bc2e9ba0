/*
 * Sets up and takes down the process-wide services that a Qt program here relies on.
 * prepareQtEnvironment runs before the QApplication exists, initQtApplication after it, and
 * shutdownQtApplication while it still lives. startPowerEvents is a separate step, and shutdown
 * copes with it never having been called. The services are published through global setters, so
 * shutdown withdraws the pointers it set.
 */
#include "ui/qt/Application.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>

#include "platform/window/PromptService.h"
#include "ui/bridge/GuiMessagePump.h"
#include "ui/bridge/LogindPowerEvents.h"
#include "ui/core/DpiState.h"
#include "ui/qt/Colors.h"
#include "ui/qt/QtPromptService.h"
#include "ui/qt/Skins.h"

namespace ui::qt {

namespace {

QtPromptService& promptService() {
    static QtPromptService service;
    return service;
}

// Held by pointer, so that shutdown can destroy the source at a chosen moment instead of at
// process exit. A null pointer means it is not started.
std::unique_ptr<ui::bridge::LogindPowerEvents>& logind() {
    static std::unique_ptr<ui::bridge::LogindPowerEvents> source;
    return source;
}

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, kDarkBackground);
    p.setColor(QPalette::WindowText, kDarkText);
    p.setColor(QPalette::Base, QColor(40, 40, 40));
    p.setColor(QPalette::AlternateBase, QColor(58, 58, 58));
    p.setColor(QPalette::Text, kDarkText);
    p.setColor(QPalette::Button, QColor(64, 64, 64));
    p.setColor(QPalette::ButtonText, kDarkText);
    p.setColor(QPalette::Highlight, QColor(128, 0, 0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Light, kLightEdge);
    p.setColor(QPalette::Mid, kDarkEdge);
    p.setColor(QPalette::Dark, QColor(35, 35, 35));
    p.setColor(QPalette::Shadow, QColor(20, 20, 20));
    p.setColor(QPalette::Disabled, QPalette::WindowText, kDarkDisabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, kDarkDisabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, kDarkDisabledText);
    return p;
}

} // namespace

// The final 1 overwrites a value already in the environment. Qt reads the variable when the
// QApplication is made, so a later call has no effect.
void prepareQtEnvironment() { ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1); }

void initQtApplication() {
    initSkinResources();
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    // Has to come before any control is made, because CBrvControlBase copies its first colours
    // from the application palette.
    QApplication::setPalette(darkPalette());
    // Qt gives fractional values, which are rounded to the nearest whole number: 96.4 becomes 96.
    // Without a screen x and y stay untouched and false is returned.
    setDpiReader([](std::int32_t& x, std::int32_t& y) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return false;
        x = static_cast<std::int32_t>(std::lround(screen->logicalDotsPerInchX()));
        y = static_cast<std::int32_t>(std::lround(screen->logicalDotsPerInchY()));
        return true;
    });
    ui::bridge::GuiMessagePump::install();
    // A prompt service that is already installed stays in place; shutdown compares the pointer and
    // removes only this one.
    if (!platform::window::promptService()) platform::window::setPromptService(&promptService());
}

void startPowerEvents(const QString& who, const QString& why) {
    // A second call does nothing, so the first `who` and `why` stay in force.
    if (logind()) return;
    logind() = std::make_unique<ui::bridge::LogindPowerEvents>(who, why);
    logind()->start();
    setPowerEvents(logind().get());
}

void shutdownQtApplication() {
    if (logind()) {
        // The global pointer is cleared before the source is destroyed, so powerEvents() never
        // returns a dead object.
        setPowerEvents(nullptr);
        logind().reset();
    }
    if (platform::window::promptService() == &promptService()) platform::window::setPromptService(nullptr);
    ui::bridge::GuiMessagePump::uninstall();
    setDpiReader({});
}

} // namespace ui::qt
