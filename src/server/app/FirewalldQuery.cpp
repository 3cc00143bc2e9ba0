/*
 * Asks firewalld about zones, services and ports over D-Bus and turns the replies into plain
 * strings, pairs and flags. Each question goes through call(), which blocks, checks the reply and
 * hands back its first argument; the method then unpacks that argument, with pairsOf and mapOf
 * doing the nested containers. When call() fails, the method returns before touching its output.
 * No answer is cached, so each question costs a round trip.
 */
#include "server/app/FirewalldQuery.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include "common/log/DebugLog.h"

namespace {

const QString kService = QStringLiteral("org.fedoraproject.FirewallD1");
const QString kPath = QStringLiteral("/org/fedoraproject/FirewallD1");
const QString kMain = QStringLiteral("org.fedoraproject.FirewallD1");
const QString kZone = QStringLiteral("org.fedoraproject.FirewallD1.zone");
constexpr int kCallTimeoutMs = 5000;

QString qs(const std::u16string& s) { return QString::fromStdU16String(s); }

// One call; the reply's first argument, or a failure (logged) when the call failed.
HRESULT call(QDBusConnection& bus, const QString& interface, const QString& method, const QVariantList& args,
             QVariant& first) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(args);
    // Blocks the calling thread for up to 5 seconds, so several questions to a silent service add
    // up.
    const QDBusMessage reply = bus.call(message, QDBus::Block, kCallTimeoutMs);
    // A timeout arrives as an error message, not as a reply. A reply without arguments is refused
    // too, since there would be no first one to take.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        LOG_ERR(u" (CFirewalldQuery::call)", u"%s.%s: %s", interface.toStdU16String(), method.toStdU16String(),
                reply.errorMessage().toStdU16String());
        return E_FAIL;
    }
    first = reply.arguments().constFirst();
    return S_OK;
}

// a(ss) as it comes inside a variant.
std::vector<std::pair<std::u16string, std::u16string>> pairsOf(const QVariant& value) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    // A missing or differently typed value gives an empty list, not an error.
    if (!value.canConvert<QDBusArgument>()) return out;
    // Must be const: on a non-const QDBusArgument, beginStructure and endStructure pick the
    // writing overloads. An array of ("80", "tcp") and ("443", "tcp") becomes two pairs, with the
    // ports kept as text.
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString port, protocol;
        arg.beginStructure();
        arg >> port >> protocol;
        arg.endStructure();
        out.emplace_back(port.toStdU16String(), protocol.toStdU16String());
    }
    arg.endArray();
    return out;
}

// a{sv}, the settings dictionaries.
QVariantMap mapOf(const QVariant& value) {
    // A container Qt has not unpacked comes as a QDBusArgument; anything else goes through toMap,
    // which gives an empty map when it is no map.
    if (!value.canConvert<QDBusArgument>()) return value.toMap();
    QVariantMap map;
    value.value<QDBusArgument>() >> map;
    return map;
}

} // namespace

CFirewalldQuery::CFirewalldQuery(QDBusConnection bus) : bus_(std::move(bus)) {}

bool CFirewalldQuery::present() {
    // The order matters: interface() is null without a connection, and only a live bus can be
    // asked whether the name is registered.
    return bus_.isConnected() && bus_.interface() && bus_.interface()->isServiceRegistered(kService).value();
}

HRESULT CFirewalldQuery::defaultZone(std::u16string& zone) {
    QVariant v;
    RETURN_IF_FAILED(u" (CFirewalldQuery::defaultZone)", call(bus_, kMain, QStringLiteral("getDefaultZone"), {}, v));
    zone = v.toString().toStdU16String();
    return S_OK;
}

HRESULT CFirewalldQuery::activeZones(std::vector<std::u16string>& zones) {
    QVariant v;
    RETURN_IF_FAILED(u" (CFirewalldQuery::activeZones)", call(bus_, kZone, QStringLiteral("getActiveZones"), {}, v));
    zones.clear();
    // Here the list has already been cleared, so an unexpected reply type fails with no zones left
    // in it.
    if (!v.canConvert<QDBusArgument>()) return E_FAIL;
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginMap();
    while (!arg.atEnd()) {
        QString zone;
        QMap<QString, QStringList> bindings;
        arg.beginMapEntry();
        // The bindings are not used, but they have to be read to bring the cursor to the end of
        // the entry.
        arg >> zone >> bindings;
        arg.endMapEntry();
        zones.push_back(zone.toStdU16String());
    }
    arg.endMap();
    return S_OK;
}

HRESULT CFirewalldQuery::zoneTarget(const std::u16string& zone, std::u16string& target) {
    QVariant v;
    RETURN_IF_FAILED(u" (CFirewalldQuery::zoneTarget)", call(bus_, kZone, QStringLiteral("getZoneSettings2"), {qs(zone)}, v));
    // A settings map without a target gives an empty string and still S_OK, so the caller has to
    // handle an empty target.
    target = mapOf(v).value(QStringLiteral("target")).toString().toStdU16String();
    return S_OK;
}

HRESULT CFirewalldQuery::queryPort(const std::u16string& zone, const std::u16string& port, const std::u16string& protocol,
                                   bool& open) {
    QVariant v;
    RETURN_IF_FAILED(u" (CFirewalldQuery::queryPort)",
                     call(bus_, kZone, QStringLiteral("queryPort"), {qs(zone), qs(port), qs(protocol)}, v));
    // This answers for ports added to the zone itself; those opened by a service are found through
    // zoneServices and servicePorts.
    open = v.toBool();
    return S_OK;
}

HRESULT CFirewalldQuery::zoneServices(const std::u16string& zone, std::vector<std::u16string>& services) {
    QVariant v;
    RETURN_IF_FAILED(u" (CFirewalldQuery::zoneServices)", call(bus_, kZone, QStringLiteral("getServices"), {qs(zone)}, v));
    services.clear();
    for (const QString& s : v.toStringList()) services.push_back(s.toStdU16String());
    return S_OK;
}

HRESULT CFirewalldQuery::servicePorts(const std::u16string& service,
                                      std::vector<std::pair<std::u16string, std::u16string>>& ports) {
    QVariant v;
    RETURN_IF_FAILED(u" (CFirewalldQuery::servicePorts)",
                     call(bus_, kMain, QStringLiteral("getServiceSettings2"), {qs(service)}, v));
    // The ports value is a container nested in the settings map, so it is unpacked in two steps. A
    // service without that key gives an empty list and S_OK.
    ports = pairsOf(mapOf(v).value(QStringLiteral("ports")));
    return S_OK;
}
