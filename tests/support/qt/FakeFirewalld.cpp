// FakeFirewalld ADDRESS [zone settings ...]: answers firewalld's runtime questions on the bus at
// ADDRESS as the arguments set them, prints "ready" once it owns its name, and runs until it is
// killed. Arguments:
//   default=ZONE            the default zone (else "public")
//   active=ZONE             a zone bound to an interface (repeatable; none: no active zone)
//   target=ZONE:TARGET      a zone's target (else "default")
//   port=ZONE:PORT/PROTO    a port opened in a zone
//   service=ZONE:NAME       a service enabled in a zone
//   service-port=NAME:PORT/PROTO   a port of a service (a range "a-b" allowed)
#include <cstdio>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMap>
#include <QStringList>

struct PortPair {
    QString port;
    QString protocol;
};
Q_DECLARE_METATYPE(PortPair)
using PortList = QList<PortPair>;
Q_DECLARE_METATYPE(PortList)
using ZoneBindings = QMap<QString, QMap<QString, QStringList>>;
Q_DECLARE_METATYPE(ZoneBindings)

QDBusArgument& operator<<(QDBusArgument& arg, const PortPair& p) {
    arg.beginStructure();
    arg << p.port << p.protocol;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, PortPair& p) {
    arg.beginStructure();
    arg >> p.port >> p.protocol;
    arg.endStructure();
    return arg;
}

struct Settings {
    QString defaultZone = QStringLiteral("public");
    QStringList active;
    QMap<QString, QString> targets;
    QMap<QString, PortList> zonePorts;
    QMap<QString, QStringList> services;
    QMap<QString, PortList> servicePorts;
};

class Main : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fedoraproject.FirewallD1")
public:
    Main(QObject* parent, const Settings& s) : QDBusAbstractAdaptor(parent), s_(s) {}
public slots:
    QString getDefaultZone() { return s_.defaultZone; }
    QVariantMap getServiceSettings2(const QString& service) {
        return {{QStringLiteral("ports"), QVariant::fromValue(s_.servicePorts.value(service))}};
    }

private:
    const Settings& s_;
};

class Zone : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fedoraproject.FirewallD1.zone")
public:
    Zone(QObject* parent, const Settings& s) : QDBusAbstractAdaptor(parent), s_(s) {}
public slots:
    // Spelled out: the bus knows the type by this name.
    QMap<QString, QMap<QString, QStringList>> getActiveZones() {
        ZoneBindings out;
        for (const QString& z : s_.active) out[z][QStringLiteral("interfaces")] = QStringList{QStringLiteral("eth0")};
        return out;
    }
    QVariantMap getZoneSettings2(const QString& zone) {
        return {{QStringLiteral("target"), s_.targets.value(zone, QStringLiteral("default"))}};
    }
    bool queryPort(const QString& zone, const QString& port, const QString& protocol) {
        for (const PortPair& p : s_.zonePorts.value(zone))
            if (p.port == port && p.protocol == protocol) return true;
        return false;
    }
    QStringList getServices(const QString& zone) { return s_.services.value(zone); }

private:
    const Settings& s_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<PortPair>();
    qDBusRegisterMetaType<PortList>();
    qDBusRegisterMetaType<QMap<QString, QStringList>>();
    qDBusRegisterMetaType<ZoneBindings>();
    const QStringList args = app.arguments();
    if (args.size() < 2) return 2;
    Settings s;
    for (const QString& a : args.mid(2)) {
        const QString key = a.section(QLatin1Char('='), 0, 0);
        const QString value = a.section(QLatin1Char('='), 1);
        const QString left = value.section(QLatin1Char(':'), 0, 0);
        const QString right = value.section(QLatin1Char(':'), 1);
        const PortPair pair{right.section(QLatin1Char('/'), 0, 0), right.section(QLatin1Char('/'), 1)};
        if (key == QLatin1String("default")) s.defaultZone = value;
        else if (key == QLatin1String("active")) s.active << value;
        else if (key == QLatin1String("target")) s.targets[left] = right;
        else if (key == QLatin1String("port")) s.zonePorts[left] << pair;
        else if (key == QLatin1String("service")) s.services[left] << right;
        else if (key == QLatin1String("service-port")) s.servicePorts[left] << pair;
        else return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(args[1], QStringLiteral("fake-firewalld"));
    QObject root;
    new Main(&root, s);
    new Zone(&root, s);
    if (!bus.registerObject(QStringLiteral("/org/fedoraproject/FirewallD1"), &root) ||
        !bus.registerService(QStringLiteral("org.fedoraproject.FirewallD1")))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "FakeFirewalld.moc"
