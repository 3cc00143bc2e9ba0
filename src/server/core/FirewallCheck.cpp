/*
 * Walks the firewall's zones and stops at the first closed one. A zone passes by its target, or
 * when TCP and UDP are each opened by a port rule or by a service's range. The results start as
 * false, so a failed question leaves the way reported as closed. The start-up check turns that
 * into a message for the user.
 */
#include "server/core/FirewallCheck.h"

#include <cstdio>

#include "common/log/DebugLog.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"

namespace {

constexpr const char16_t* kMethod = u" (NetworkHelper::isFirewallNetworkDiscoveryOpen)";

// "6796" or "6790-6800" holding port.
bool covers(const std::u16string& range, std::uint16_t port) {
    const std::string text = platform::toUtf8(range);
    unsigned low = 0, high = 0;
    char dash = 0;
    // The number of fields read tells the forms apart: "6796" gives 1 and must equal the port,
    // "6790-6800" gives 3 and holds 6796, while "6790-" gives 2 and covers nothing.
    const int read = std::sscanf(text.c_str(), "%u%c%u", &low, &dash, &high);
    if (read == 1) return low == port;
    return read == 3 && dash == '-' && low <= port && port <= high;
}

HRESULT zoneOpens(IFirewallQuery& firewall, const std::u16string& zone, std::uint16_t port, bool& open) {
    open = false;
    std::u16string target;
    RETURN_IF_FAILED(kMethod, firewall.zoneTarget(zone, target));
    if (target == u"ACCEPT") {
        open = true;
        return S_OK;
    }
    // The ports of all the zone's services are gathered once, ahead of the protocol loop, so the
    // firewall is not asked again for the second protocol.
    std::vector<std::pair<std::u16string, std::u16string>> servicePorts;
    std::vector<std::u16string> services;
    RETURN_IF_FAILED(kMethod, firewall.zoneServices(zone, services));
    for (const std::u16string& service : services) {
        std::vector<std::pair<std::u16string, std::u16string>> ports;
        RETURN_IF_FAILED(kMethod, firewall.servicePorts(service, ports));
        servicePorts.insert(servicePorts.end(), ports.begin(), ports.end());
    }
    const std::u16string portText = platform::fromUtf8(std::to_string(port));
    // The protocols are judged separately: TCP may be open by a port rule and UDP through a
    // service. The first one without either ends the check with S_OK and open still false.
    for (const std::u16string protocol : {u"tcp", u"udp"}) {
        bool byPort = false;
        RETURN_IF_FAILED(kMethod, firewall.queryPort(zone, portText, protocol, byPort));
        bool byService = false;
        for (const auto& [range, proto] : servicePorts) byService = byService || (proto == protocol && covers(range, port));
        if (!byPort && !byService) return S_OK;
    }
    open = true;
    return S_OK;
}

} // namespace

HRESULT isFirewallNetworkDiscoveryOpen(IFirewallQuery& firewall, std::uint16_t port, bool& open) {
    open = false;
    if (!firewall.present()) {
        open = true;  // nothing to check
        return S_OK;
    }
    std::vector<std::u16string> zones;
    RETURN_IF_FAILED(kMethod, firewall.activeZones(zones));
    if (zones.empty()) {
        std::u16string zone;
        RETURN_IF_FAILED(kMethod, firewall.defaultZone(zone));
        zones.push_back(zone);
    }
    for (const std::u16string& zone : zones) {
        bool zoneOpen = false;
        RETURN_IF_FAILED(kMethod, zoneOpens(firewall, zone, port, zoneOpen));
        if (!zoneOpen) {
            LOG_INF(kMethod, u"Port %d is not open for TCP and UDP in the zone %s", static_cast<int>(port), zone);
            return S_OK;
        }
    }
    open = true;
    return S_OK;
}

bool checkFirewallAtStart(IFirewallQuery& firewall, std::uint16_t port) {
    bool open = false;
    // The HRESULT can be dropped: a failed question leaves open false, and the user gets the same
    // message as for a closed port.
    isFirewallNetworkDiscoveryOpen(firewall, port, open);
    if (open) return true;
    CIniFileMgr* strings = CIniFileMgr::getInstance();
    const std::u16string text = strings->readText(u"DLG_KREL", u"DLG_KREL_FIREWALL");
    if (platform::window::promptService()) {
        platform::window::messageBox({}, text, strings->readText(u"DLG_KREL", u"DLG_KREL_TITLE"), platform::window::MB_OK);
    } else {
        std::fprintf(stderr, "%s\n", platform::toUtf8(text).c_str());
        std::fflush(stderr);
    }
    return false;
}
