/*
 * Runs the server's main window inside a Qt event loop on the calling thread. run() prepares Qt,
 * builds the main window and the class window, connects the events that end the loop, then blocks
 * in exec(). However the loop ends, the same tail follows: deadline armed, window shut down, class
 * window closed, Qt shut down. activateRunning() is the other side of the class window: it sends
 * the message that serveClass answers in the running process.
 */
#include "server/app/WindowedServer.h"

#include <cstdlib>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include "common/log/DebugLog.h"
#include "platform/ipc/ClassMessage.h"
#include "platform/ipc/ClassWindow.h"
#include "platform/window/PromptService.h"
#include "server/app/FirewallStart.h"
#include "server/app/StopSignalWatch.h"
#include "server/windows/DVUServerDlg.h"
#include "ui/qt/Application.h"

namespace {

// A variable that is set but empty counts as not set.
bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

bool CWindowedServer::hasDisplay() {
    return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY") || envSet("QT_QPA_PLATFORM");
}

bool CWindowedServer::activateRunning() {
    std::uint32_t answer = 0;
    // Delivery alone is not enough: serveClass answers 0 to a message it does not know, so the
    // answer must be 1 as well.
    return platform::ipc::sendClassMessage(kClassName, kActivate, 3000, &answer) == 0 && answer == 1;
}

void CWindowedServer::tellAlreadyRunning(const std::u16string& text, const std::u16string& caption) {
    ui::qt::prepareQtEnvironment();
    int argc = 1;
    char name[] = "DVUServer";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ui::qt::initQtApplication();
    platform::window::messageBox({}, text, caption, platform::window::MB_OK | platform::window::MB_ICONINFORMATION);
    ui::qt::shutdownQtApplication();
}

int CWindowedServer::run(const ServerCommandLine& line, platform::process::SignalChannel& stopSignals, ServerSeams seams,
                         CStopDeadline& deadline) {
    constexpr const char16_t* kMethod = u" (CDVUServerApp::InitInstance)";
    ui::qt::prepareQtEnvironment();
    // QApplication keeps referring to argc and argv, so they are locals that outlive it.
    int argc = 1;
    char name[] = "DVUServer";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ui::qt::initQtApplication();
    checkFirewallOnStart();
    int exitCode = 0;
    {
        // This block destroys the windows, the notifier and the signal watch before
        // shutdownQtApplication() runs, while the QApplication still exists.
        ServerWindowSeams windowSeams;
        windowSeams.network = seams;
        CDVUServerDlg window(line.startedAtLogon, std::move(windowSeams));

        // A second start of this user fronts this window.
        platform::ipc::ClassWindow classWindow;
        std::unique_ptr<QSocketNotifier> classNotifier;
        QTimer classTimer;
        // Runs when the descriptor turns readable and again when the timer fires. A negative wait
        // starts no timer, so the next run then comes from the descriptor.
        auto serveClass = [&] {
            classWindow.serve([&](std::u16string_view message) -> std::uint32_t {
                if (message != kActivate) return 0;
                LOG_INF(kMethod, u"Fronted by another start");
                window.onTrayDoubleClick();
                return 1;
            });
            const int wait = classWindow.pollTimeoutMs();
            if (wait >= 0) classTimer.start(wait);
        };
        // Without a class window the server still runs; a second start just cannot front it.
        if (LOG_IF_FAILED(kMethod, hresultFromWin32(platform::ipc::ClassWindow::create(kClassName, classWindow))) == S_OK) {
            classNotifier = std::make_unique<QSocketNotifier>(classWindow.fd(), QSocketNotifier::Read);
            QObject::connect(classNotifier.get(), &QSocketNotifier::activated, &app, serveClass);
            classTimer.setSingleShot(true);
            QObject::connect(&classTimer, &QTimer::timeout, &app, serveClass);
        }

        // Stops without the exit question. exit(), not quit(): quit() first asks the windows to
        // close, and the main window only hides.
        auto endNow = [&] {
            deadline.arm();
            window.shutdown();
            QCoreApplication::exit(0);
        };
        // The signals are read on a thread of their own, which arms the deadline itself: the stop
        // ends in time whatever this thread is doing when they come.
        QObject stopContext;
        // The queued call runs endNow on the thread of stopContext, which is this one, so the
        // watch's thread never touches the window. The watch is declared after everything its
        // callback captures: it is destroyed first, and its join ends the last use of stopContext
        // and endNow.
        CStopSignalWatch signalWatch(stopSignals, deadline, [&stopContext, &endNow] {
            QMetaObject::invokeMethod(&stopContext, endNow, Qt::QueuedConnection);
        });
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&](QSessionManager&) { endNow(); });
        QObject::connect(&window, &CDVUServerDlg::ended, &app, [] { QCoreApplication::exit(0); });

        window.start();
        exitCode = app.exec();
        LOG_INF(u" (CDVUServerApp::run)", u"Stopping");
        // The window's own ended signal leaves the loop without arming, so it is done here. After
        // endNow() this arm() keeps the earlier start time, and window.shutdown() runs a second
        // time, which it has to tolerate.
        deadline.arm();
        window.shutdown();
        classWindow.close();
    }
    ui::qt::shutdownQtApplication();
    return exitCode;
}
