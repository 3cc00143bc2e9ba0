#pragma once
// What the system's firewall (firewalld) says about its zones, asked over the system bus by
// the program and answered by a fake in tests.
#include <string>
#include <utility>
#include <vector>

#include "platform/error/HResult.h"

class IFirewallQuery {
public:
    virtual ~IFirewallQuery() = default;

    // False when there is no firewall to ask (no firewalld on the bus).
    virtual bool present() = 0;
    virtual HRESULT defaultZone(std::u16string& zone) = 0;
    // The zones bound to an interface or a source.
    virtual HRESULT activeZones(std::vector<std::u16string>& zones) = 0;
    // What the zone does with what no rule names: "default", "ACCEPT", "DROP", "%%REJECT%%".
    virtual HRESULT zoneTarget(const std::u16string& zone, std::u16string& target) = 0;
    // Whether port/protocol ("6796", "tcp") has been opened in the zone.
    virtual HRESULT queryPort(const std::u16string& zone, const std::u16string& port, const std::u16string& protocol,
                              bool& open) = 0;
    virtual HRESULT zoneServices(const std::u16string& zone, std::vector<std::u16string>& services) = 0;
    // The service's ports and protocols; a port may be a range such as "6790-6800".
    virtual HRESULT servicePorts(const std::u16string& service,
                                 std::vector<std::pair<std::u16string, std::u16string>>& ports) = 0;
};
