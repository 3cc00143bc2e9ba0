// The screenshot program: opens every registered window at 96, 144 and 192 dpi on the display
// it runs on, saves each as <out>/<name>@<dpi>.png once the window is exposed, and checks its
// layout and keys (and those of the dialogs shown inside it); a menu the window pops up is shot
// and checked in its place. A window that does not open within 10 seconds, or fails a check,
// fails the run (exit code 1).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "ScreenRegistry.h"
#include "server/windows/KavoMenu.h"
#include "ui/core/DpiState.h"
#include "ui/qt/Application.h"
#include "ui/qt/IconLoader.h"
#include "ui/qt/FocusCheck.h"
#include "ui/qt/KavoBaseDlg.h"
#include "ui/qt/LayoutInspector.h"
#include "ui/qt/MessageBoxDlg.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Core\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libQt6DBus\n"
           "leak:libQt6XcbQpa\nleak:libxcb\nleak:libX11\nleak:libdbus-1\nleak:libglib-2.0\n";
}

namespace {

constexpr int kScales[] = {96, 144, 192};
constexpr qint64 kOpenTimeoutMs = 10000;

bool waitFor(const std::function<bool()>& condition, qint64 timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// What is wrong with a popped-up menu: a row outside the menu or over another, a text that
// does not fit its row, the menu off its screen.
std::vector<std::string> menuProblems(const CKavoMenu& menu) {
    std::vector<std::string> out;
    const QFontMetrics fm(menu.font());
    QRect previous;
    for (QAction* action : menu.actions()) {
        const QRect row = menu.actionGeometry(action);
        const std::string name = action->text().toStdString();
        if (!menu.rect().contains(row)) out.push_back("menu item '" + name + "' is outside the menu");
        if (previous.intersects(row)) out.push_back("menu item '" + name + "' overlaps the one before");
        const QRect text = menu.textRect(row);
        if (fm.horizontalAdvance(action->text()) > text.width() || fm.height() > text.height())
            out.push_back("menu item '" + name + "' does not fit its row");
        previous = row;
    }
    if (menu.screen() && !menu.screen()->geometry().contains(menu.geometry())) out.push_back("the menu is off its screen");
    return out;
}

// One window at one scale; false on any failure (reported on stderr).
bool shoot(const screens::Screen& screen, int dpi, const QString& outDir) {
    setProcessDpi(dpi, dpi);
    const std::string label = screen.name + "@" + std::to_string(dpi);
    std::shared_ptr<void> fixture = screen.fixture ? screen.fixture() : nullptr;
    std::unique_ptr<CKavoBaseDlg> window = screen.make();
    if (!window) {
        std::fprintf(stderr, "%s: there was no window to show\n", label.c_str());
        return false;
    }
    window->initDialog();
    window->show();
    if (!waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, kOpenTimeoutMs)) {
        std::fprintf(stderr, "%s: the window did not open within 10 s\n", label.c_str());
        return false;
    }
    // Focus shows only in the active window.
    window->activateWindow();
    waitFor([&] { return window->isActiveWindow(); }, 2000);
    if (screen.prepare) screen.prepare(*window);
    QWidget* popup = screen.popup ? screen.popup(*window) : nullptr;
    if (screen.popup &&
        (!popup || !waitFor([&] { return popup->windowHandle() && popup->windowHandle()->isExposed(); }, kOpenTimeoutMs))) {
        std::fprintf(stderr, "%s: the menu did not open within 10 s\n", label.c_str());
        return false;
    }
    settle();
    const QString file = QDir(outDir).filePath(QString::fromStdString(label + ".png"));
    if (!(popup ? popup->grab() : window->grab()).save(file, "PNG")) {
        std::fprintf(stderr, "%s: cannot save %s\n", label.c_str(), file.toLocal8Bit().constData());
        return false;
    }
    bool ok = true;
    // The window and the dialogs shown inside it (the pages of a sheet).
    std::vector<CKavoBaseDlg*> dialogs{window.get()};
    for (CKavoBaseDlg* inner : window->findChildren<CKavoBaseDlg*>())
        if (inner->isVisible()) dialogs.push_back(inner);
    for (CKavoBaseDlg* dialog : dialogs) {
        for (const std::string& problem : ui::qt::describeProblems(*dialog)) {
            std::fprintf(stderr, "%s: %s\n", label.c_str(), problem.c_str());
            ok = false;
        }
        for (const std::string& problem : ui::qt::checkKeys(*dialog)) {
            std::fprintf(stderr, "%s: %s\n", label.c_str(), problem.c_str());
            ok = false;
        }
    }
    // Every control that takes the focus shows it. Moving the focus must ask nothing: a box that
    // opens meanwhile is answered and reported.
    if (!popup) {
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = dynamic_cast<CMessageBoxDlg*>(w); box && box->isVisible() && box != window.get()) {
                    std::fprintf(stderr, "%s: moving the focus asked \"%s\"\n", label.c_str(),
                                 box->windowTitle().toLocal8Bit().constData());
                    ok = false;
                    box->done(0);
                }
        });
        boxes.start(50);
        for (CKavoBaseDlg* dialog : dialogs)
            for (const std::string& problem : ui::qt::checkFocusShown(*dialog)) {
                std::fprintf(stderr, "%s: %s\n", label.c_str(), problem.c_str());
                ok = false;
            }
    }
    if (const auto* menu = qobject_cast<const CKavoMenu*>(popup)) {
        for (const std::string& problem : menuProblems(*menu)) {
            std::fprintf(stderr, "%s: %s\n", label.c_str(), problem.c_str());
            ok = false;
        }
    }
    if (popup) popup->hide();
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", file.toLocal8Bit().constData());
    window->hide();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    ui::qt::prepareQtEnvironment();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: screens <output folder> [window name ...]\n");
        return 2;
    }
    ui::qt::initQtApplication();
    CIconLoader::setThemeIconsEnabled(false);  // the same pictures on every machine
    const QString outDir = args[1];
    QDir().mkpath(outDir);
    screens::ScreenRegistry registry;
    screens::registerGalleryScreens(registry);
    screens::registerTaskEditScreens(registry);
    screens::registerRunDialogScreens(registry);
    screens::registerMainWindowScreens(registry);
    screens::registerRemoteScreens(registry);
    const QStringList only = args.mid(2);
    bool ok = true;
    int shot = 0;
    for (const screens::Screen& screen : registry.screens()) {
        if (!only.isEmpty() && !only.contains(QString::fromStdString(screen.name))) continue;
        for (int dpi : kScales) {
            ok = shoot(screen, dpi, outDir) && ok;
            ++shot;
        }
    }
    ui::qt::shutdownQtApplication();
    if (shot == 0) {
        std::fprintf(stderr, "no window to show\n");
        return 1;
    }
    return ok ? 0 : 1;
}
