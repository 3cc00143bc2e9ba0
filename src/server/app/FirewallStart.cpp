/*
 * Takes the port from the configuration, runs the firewall check over a system bus connection of
 * its own and closes that connection again.
 */
#include "server/app/FirewallStart.h"

#include <memory>

#include <QCoreApplication>
#include <QDBusConnection>

#include "server/app/FirewalldQuery.h"
#include "server/core/ConfigMgr.h"
#include "server/core/FirewallCheck.h"

void checkFirewallOnStart() {
    std::unique_ptr<QCoreApplication> own;
    int argc = 1;
    char name[] = "DVUServer";
    char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) own = std::make_unique<QCoreApplication>(argc, argv);
    _DUVA_SERVER_CONFIG config;
    // A fresh structure replaces whatever a failed load had filled in.
    if (FAILED(CConfigMgr().loadConfig(config))) config = _DUVA_SERVER_CONFIG{};
    const QString connection = QStringLiteral("duva-firewall-check");
    {
        // The inner block destroys the query, and its hold on the connection, before the
        // connection is closed by name.
        CFirewalldQuery firewall(QDBusConnection::connectToBus(QDBusConnection::SystemBus, connection));
        checkFirewallAtStart(firewall, serverPortOf(config));
    }
    QDBusConnection::disconnectFromBus(connection);
}
