/*
 * Turns logind's D-Bus signals into relay calls and delays shutdown by holding a descriptor.
 * start() checks for the service, connects both signals and only then asks for the inhibitor,
 * whose reply comes later through the event loop. An announced shutdown goes to the relay first
 * and releases the descriptor afterwards.
 */
#include "ui/bridge/LogindPowerEvents.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "common/log/DebugLog.h"

namespace ui::bridge {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

LogindPowerEvents::LogindPowerEvents(QString who, QString why, QObject* parent)
    : QObject(parent), who_(std::move(who)), why_(std::move(why)), bus_(QString()) {}

bool LogindPowerEvents::start(const QDBusConnection& bus) {
    bus_ = bus;
    // The order matters: interface() can be null, so it is tested before it is used to look up the
    // service.
    if (!bus_.isConnected() || !bus_.interface() || !bus_.interface()->isServiceRegistered(kService).value()) {
        LOG_WRN(u" (LogindPowerEvents::start)", u"No logind on the system bus: no power or session events");
        return false;
    }
    const bool sleep = bus_.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                                    SLOT(onPrepareForSleep(bool)));
    const bool shutdown = bus_.connect(kService, kPath, kManager, QStringLiteral("PrepareForShutdown"), this,
                                       SLOT(onPrepareForShutdown(bool)));
    // One missing signal is enough to give up. No inhibitor is requested then, so logind is not
    // made to wait for a program that would not hear of the shutdown.
    if (!sleep || !shutdown) {
        LOG_FAILED(u" (LogindPowerEvents::start)", E_FAIL);
        return false;
    }
    takeInhibitor();
    return true;
}

void LogindPowerEvents::takeInhibitor() {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    // The arguments are what to inhibit, who, why and the mode. In "delay" mode logind waits for a
    // limited time only, so the windows must finish within it.
    call << QStringLiteral("shutdown") << who_ << why_ << QStringLiteral("delay");
    // Asked without blocking the window thread; the descriptor is kept when it comes.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        // A refusal is only logged: the events still arrive, but logind does not wait for this
        // program.
        if (reply.isError())
            LOG_WRN(u" (LogindPowerEvents::takeInhibitor)", u"Inhibit refused: %s", reply.error().message().toStdU16String());
        else
            inhibitor_ = reply.value();
        w->deleteLater();
    });
}

void LogindPowerEvents::onPrepareForSleep(bool start) {
    if (start)
        relay_.suspend();
    else
        relay_.resume();
}

void LogindPowerEvents::onPrepareForShutdown(bool start) {
    if (!start) {  // called off: be ready for the next one
        // Asks only when none is held, since a call-off can arrive while the earlier descriptor is
        // still here.
        if (!holdsInhibitor()) takeInhibitor();
        return;
    }
    relay_.queryEndSession();
    // Dropping the descriptor is what releases the delay. Done before queryEndSession(), it would
    // let the session end while the windows are still being asked.
    inhibitor_ = QDBusUnixFileDescriptor();  // the session may end now
}

} // namespace ui::bridge
