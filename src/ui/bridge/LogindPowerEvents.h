#pragma once
// Power and session events from logind on the system bus: PrepareForSleep(true) posts
// WM_POWERBROADCAST with PBT_APMSUSPEND, PrepareForSleep(false) with PBT_APMRESUMEAUTOMATIC, and
// PrepareForShutdown(true) delivers WM_QUERYENDSESSION. A delay inhibitor for shutdown is held
// while the program runs, so the session's end waits until every window has stopped its run;
// it is released once they have, and taken again when the shutdown is called off. Without
// logind there are no events.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include "ui/core/PowerEvents.h"

namespace ui::bridge {

class LogindPowerEvents : public QObject, public IPowerEvents {
    Q_OBJECT
public:
    // `who` and `why` are what logind lists for the inhibitor.
    LogindPowerEvents(QString who, QString why, QObject* parent = nullptr);

    // Listens on the bus (the system bus by default). False, logged, when logind is not there.
    bool start(const QDBusConnection& bus = QDBusConnection::systemBus());

    void subscribe(platform::window::WindowHandle window) override { relay_.subscribe(window); }
    void unsubscribe(platform::window::WindowHandle window) override { relay_.unsubscribe(window); }

    bool holdsInhibitor() const { return inhibitor_.isValid(); }

private slots:
    void onPrepareForSleep(bool start);
    void onPrepareForShutdown(bool start);

private:
    void takeInhibitor();

    QString who_, why_;
    QDBusConnection bus_;
    QDBusUnixFileDescriptor inhibitor_;
    PowerEventRelay relay_;
};

} // namespace ui::bridge
