// The firewall's questions over D-Bus, answered by a stand-in for firewalld on a bus of the
// test's own (never the system bus).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include "server/app/FirewalldQuery.h"
#include "server/core/FirewallCheck.h"
#include "support/PrivateBus.h"

// Qt's D-Bus thread keeps caches for the life of the process, now and then reported at its end;
// they are no leaks of ours (the Qt tests' main says the same).
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer reads one pattern per line and drops a leak when a frame of its stack matches
    // it, so a leak of the test's own that passes through these libraries is hidden too.
    return "leak:libQt6Core\nleak:libQt6DBus\nleak:libdbus-1\n";
}

namespace {

using Ports = std::vector<std::pair<std::u16string, std::u16string>>;

class FirewalldQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown still runs; names_ is empty
        // then and its loop does nothing.
        if (bus_.address().empty()) GTEST_SKIP() << "dbus-daemon cannot run here";
    }
    void TearDown() override {
        // Qt holds named connections in a process-wide table, so they are dropped by name here,
        // while bus_ still exists: members are destroyed only after TearDown.
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    }
    QDBusConnection connect() {
        // The size is taken before the append, giving client-0, then client-1. connectToBus hands
        // back the existing connection for a name already in use, so each call needs a new one.
        names_ << QStringLiteral("client-%1").arg(names_.size());
        return QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), names_.back());
    }

    // QCoreApplication keeps references to argc and argv, so these three stand before app_:
    // members are built in this order and destroyed in reverse.
    int argc_ = 1;
    char name_[5] = "test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
    testenv::PrivateBus bus_;
    QStringList names_;
};

} // namespace

TEST_F(FirewalldQueryTest, WithoutFirewalldThereIsNothingToAskAndTheWayIsOpen) {
    CFirewalldQuery firewall(connect());
    EXPECT_FALSE(firewall.present());
    bool open = false;
    EXPECT_EQ(isFirewallNetworkDiscoveryOpen(firewall, 6796, open), S_OK);
    EXPECT_TRUE(open);
}

TEST_F(FirewalldQueryTest, ReadsZonesPortsAndServicesAsFirewalldGivesThem) {
    testenv::FakeFirewalld firewalld(bus_, {"default=public", "active=home", "active=docker", "target=docker:ACCEPT",
                                            "port=home:6796/tcp", "service=home:ssh", "service=home:duvanel",
                                            "service-port=ssh:22/tcp", "service-port=duvanel:6790-6800/udp"});
    ASSERT_TRUE(firewalld.started());
    CFirewalldQuery firewall(connect());
    ASSERT_TRUE(firewall.present());

    std::u16string zone;
    ASSERT_EQ(firewall.defaultZone(zone), S_OK);
    EXPECT_EQ(zone, u"public");
    std::vector<std::u16string> zones;
    ASSERT_EQ(firewall.activeZones(zones), S_OK);
    std::sort(zones.begin(), zones.end());
    EXPECT_EQ(zones, (std::vector<std::u16string>{u"docker", u"home"}));
    std::u16string target;
    ASSERT_EQ(firewall.zoneTarget(u"docker", target), S_OK);
    EXPECT_EQ(target, u"ACCEPT");
    ASSERT_EQ(firewall.zoneTarget(u"home", target), S_OK);
    // No target entry was given for home, which reads as "default" and not as an error.
    EXPECT_EQ(target, u"default");
    bool open = false;
    ASSERT_EQ(firewall.queryPort(u"home", u"6796", u"tcp", open), S_OK);
    EXPECT_TRUE(open);
    ASSERT_EQ(firewall.queryPort(u"home", u"6796", u"udp", open), S_OK);
    // The duvanel service covers 6796/udp, yet queryPort answers only for ports opened in the zone
    // itself.
    EXPECT_FALSE(open);
    std::vector<std::u16string> services;
    ASSERT_EQ(firewall.zoneServices(u"home", services), S_OK);
    EXPECT_EQ(services, (std::vector<std::u16string>{u"ssh", u"duvanel"}));
    Ports ports;
    ASSERT_EQ(firewall.servicePorts(u"duvanel", ports), S_OK);
    EXPECT_EQ(ports, (Ports{{u"6790-6800", u"udp"}}));

    // TCP by the port, UDP by the service's range; the other zone accepts everything.
    EXPECT_EQ(isFirewallNetworkDiscoveryOpen(firewall, 6796, open), S_OK);
    EXPECT_TRUE(open);
    // 6801 has no port entry and lies just past 6790-6800, so home blocks it; docker accepting
    // everything does not make up for that.
    EXPECT_EQ(isFirewallNetworkDiscoveryOpen(firewall, 6801, open), S_OK);
    EXPECT_FALSE(open);
}

TEST_F(FirewalldQueryTest, TheDefaultZoneWhenNoneIsBound) {
    // With no active entry the check falls back to work, where 7000 is open for both protocols and
    // 6796 for neither.
    testenv::FakeFirewalld firewalld(bus_, {"default=work", "port=work:7000/tcp", "port=work:7000/udp"});
    ASSERT_TRUE(firewalld.started());
    CFirewalldQuery firewall(connect());
    bool open = false;
    EXPECT_EQ(isFirewallNetworkDiscoveryOpen(firewall, 7000, open), S_OK);
    EXPECT_TRUE(open);
    EXPECT_EQ(isFirewallNetworkDiscoveryOpen(firewall, 6796, open), S_OK);
    EXPECT_FALSE(open);
}
