#pragma once
// The firewall's answers from firewalld on a D-Bus connection (the system bus in the program).
// Each question is a blocking call with a time limit; a missing firewalld is no firewall.
#include <QDBusConnection>

#include "server/core/FirewallQuery.h"

class CFirewalldQuery : public IFirewallQuery {
public:
    explicit CFirewalldQuery(QDBusConnection bus = QDBusConnection::systemBus());

    bool present() override;
    HRESULT defaultZone(std::u16string& zone) override;
    HRESULT activeZones(std::vector<std::u16string>& zones) override;
    HRESULT zoneTarget(const std::u16string& zone, std::u16string& target) override;
    HRESULT queryPort(const std::u16string& zone, const std::u16string& port, const std::u16string& protocol,
                      bool& open) override;
    HRESULT zoneServices(const std::u16string& zone, std::vector<std::u16string>& services) override;
    HRESULT servicePorts(const std::u16string& service,
                         std::vector<std::pair<std::u16string, std::u16string>>& ports) override;

private:
    QDBusConnection bus_;
};
