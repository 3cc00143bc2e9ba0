// The start's firewall check over a fake firewall: which answers open the way, and what the user
// is told when they do not.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/uistrings/IniFileMgr.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"
#include "server/core/FirewallCheck.h"
#include "support/TestEnv.h"

namespace {

using Ports = std::vector<std::pair<std::u16string, std::u16string>>;

// Answers from its public fields, which a test fills beforehand. Untouched, it is a running
// firewall with the default zone "public", no active zones and no open port, so the way is closed.
class FakeFirewall : public IFirewallQuery {
public:
    bool running = true;
    std::u16string defaultZoneName = u"public";
    std::vector<std::u16string> active;
    std::map<std::u16string, std::u16string> targets;
    std::map<std::u16string, Ports> zonePorts;
    std::map<std::u16string, std::vector<std::u16string>> services;
    std::map<std::u16string, Ports> servicePortsOf;
    // Holds the method's name. Only defaultZone, activeZones, queryPort and servicePorts look at
    // it; naming zoneTarget or zoneServices has no effect.
    std::u16string failing;  // the question that fails
    std::vector<std::u16string> zonesAsked;

    bool present() override { return running; }
    HRESULT defaultZone(std::u16string& zone) override {
        if (failing == u"defaultZone") return E_FAIL;
        zone = defaultZoneName;
        return S_OK;
    }
    HRESULT activeZones(std::vector<std::u16string>& zones) override {
        if (failing == u"activeZones") return E_FAIL;
        zones = active;
        return S_OK;
    }
    HRESULT zoneTarget(const std::u16string& zone, std::u16string& target) override {
        // The target question stands for looking at a zone. The tests compare this list exactly,
        // so asking twice for one zone or changing the order of zones fails them.
        zonesAsked.push_back(zone);
        // A zone without an entry answers "default", which by itself lets nothing in.
        target = targets.count(zone) ? targets[zone] : u"default";
        return S_OK;
    }
    HRESULT queryPort(const std::u16string& zone, const std::u16string& port, const std::u16string& protocol,
                      bool& open) override {
        if (failing == u"queryPort") return E_FAIL;
        open = false;
        // Compares whole strings, so a range put into zonePorts would not match a single port.
        // Ranges belong in servicePortsOf, where the code under test has to interpret them. An
        // unknown zone gets an empty list and so counts as closed.
        for (const auto& [p, proto] : zonePorts[zone]) open = open || (p == port && proto == protocol);
        return S_OK;
    }
    HRESULT zoneServices(const std::u16string& zone, std::vector<std::u16string>& out) override {
        out = services[zone];
        return S_OK;
    }
    HRESULT servicePorts(const std::u16string& service, Ports& ports) override {
        if (failing == u"servicePorts") return E_FAIL;
        ports = servicePortsOf[service];
        return S_OK;
    }
};

} // namespace

TEST(FirewallCheck, TheWayIsOpenOnlyWhenEveryActiveZoneLetsBothProtocolsIn) {
    struct Case {
        const char* what;
        // Changes a fresh fake from its closed starting state into the state of the case.
        std::function<void(FakeFirewall&)> set;
        bool open;
        std::vector<std::u16string> asked;  // the zones looked at
    };
    const Case cases[] = {
        {"no firewalld: nothing to check", [](FakeFirewall& f) { f.running = false; }, true, {}},
        {"the default zone, port closed", [](FakeFirewall&) {}, false, {u"public"}},
        {"the default zone, both protocols open",
         [](FakeFirewall& f) { f.zonePorts[u"public"] = {{u"6796", u"tcp"}, {u"6796", u"udp"}}; }, true, {u"public"}},
        {"TCP only: discovery cannot come in",
         [](FakeFirewall& f) { f.zonePorts[u"public"] = {{u"6796", u"tcp"}}; }, false, {u"public"}},
        {"another port only", [](FakeFirewall& f) { f.zonePorts[u"public"] = {{u"6797", u"tcp"}, {u"6797", u"udp"}}; },
         false, {u"public"}},
        {"a service of the zone holds the port in a range, and TCP by the port",
         [](FakeFirewall& f) {
             // Neither source is enough alone: TCP comes from the zone's port, UDP from the
             // service, as 6796 lies between 6790 and 6800. The service ssh comes first and does
             // not help, so the search has to go on past it.
             f.zonePorts[u"public"] = {{u"6796", u"tcp"}};
             f.services[u"public"] = {u"ssh", u"duvanel"};
             f.servicePortsOf[u"ssh"] = {{u"22", u"tcp"}};
             f.servicePortsOf[u"duvanel"] = {{u"6790-6800", u"udp"}};
         },
         true, {u"public"}},
        {"a range that ends before the port",
         [](FakeFirewall& f) {
             // 6795 is one below the port asked for, which pins the upper end of the range.
             f.services[u"public"] = {u"near"};
             f.servicePortsOf[u"near"] = {{u"6790-6795", u"tcp"}, {u"6790-6795", u"udp"}};
         },
         false, {u"public"}},
        {"a zone that accepts everything", [](FakeFirewall& f) { f.targets[u"public"] = u"ACCEPT"; }, true, {u"public"}},
        {"the active zones, not the default one: open in both",
         [](FakeFirewall& f) {
             // Once there are active zones the default zone is not consulted, so "public" is
             // missing from the expected list. The second zone opens by its target alone, without
             // any port.
             f.active = {u"home", u"docker"};
             f.zonePorts[u"home"] = {{u"6796", u"tcp"}, {u"6796", u"udp"}};
             f.targets[u"docker"] = u"ACCEPT";
         },
         true, {u"home", u"docker"}},
        {"one active zone closed is enough to keep computers out",
         [](FakeFirewall& f) {
             // The open zone comes first, so a check that stopped at the first success would
             // wrongly report an open way.
             f.active = {u"home", u"work"};
             f.zonePorts[u"home"] = {{u"6796", u"tcp"}, {u"6796", u"udp"}};
         },
         false, {u"home", u"work"}},
        {"a question that fails counts as closed", [](FakeFirewall& f) { f.failing = u"queryPort"; }, false, {u"public"}},
        {"so does a service that cannot be read",
         [](FakeFirewall& f) {
             // The service is listed but its ports cannot be had, and no port is open directly, so
             // nothing shows that the way is open.
             f.services[u"public"] = {u"x"};
             f.failing = u"servicePorts";
         },
         false, {u"public"}},
    };
    for (const Case& c : cases) {
        FakeFirewall firewall;
        c.set(firewall);
        // Starts as the opposite of the expected answer, so a check that never writes its result
        // fails in every case.
        bool open = !c.open;
        isFirewallNetworkDiscoveryOpen(firewall, 6796, open);
        EXPECT_EQ(open, c.open) << c.what;
        // Also pins which zones were asked; with no firewall running the list has to stay empty.
        EXPECT_EQ(firewall.zonesAsked, c.asked) << c.what;
    }
}

TEST(FirewallCheck, AClosedWayIsToldWithoutAnIconAndTheStartGoesOn) {
    // A new temporary folder, so the file named below cannot exist and the failure to load it is
    // the expected result.
    testenv::TempDir dir;
    // No file: the texts shown are the built-in English ones.
    ASSERT_EQ(CIniFileMgr::getInstance()->initialize(platform::fromUtf8(dir / "absent.ini")), E_FAIL);
    // Records what the user would see. The type starts at 0xFFFF so that a box that never came
    // cannot pass for MB_OK.
    struct Box {
        std::u16string text, caption;
        std::uint32_t type = 0xFFFF;
        int count = 0;
    } shown;
    // Takes the place of the real prompt, so the test runs without a window and does not wait for
    // a click.
    class Prompts : public platform::window::IPromptService {
    public:
        explicit Prompts(Box& box) : box_(box) {}
        int messageBox(platform::window::WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                       std::uint32_t type) override {
            EXPECT_FALSE(owner);  // no owner: no window exists yet
            box_.text = text;
            box_.caption = caption;
            box_.type = type;
            ++box_.count;
            return 1;
        }

    private:
        Box& box_;
    } prompts(shown);
    // The service is a pointer to a local object, so it has to be withdrawn before this test
    // returns.
    platform::window::setPromptService(&prompts);
    // Untouched, the fake has no open port: the answer is false and one box is shown.
    FakeFirewall closed;
    EXPECT_FALSE(checkFirewallAtStart(closed, 6796));
    FakeFirewall none;
    // Without a running firewall the answer is true and no box may follow; the count of 1 below
    // covers both calls.
    none.running = false;
    EXPECT_TRUE(checkFirewallAtStart(none, 6796));
    platform::window::setPromptService(nullptr);

    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(shown.caption, u"BRIMVALE Kestrom");
    EXPECT_EQ(shown.type, platform::window::MB_OK);  // OK alone, no icon
    // Looks for the one word that names the firewall, so the rest of the text can be reworded
    // freely.
    EXPECT_NE(shown.text.find(u"firewalld"), std::u16string::npos);
}
