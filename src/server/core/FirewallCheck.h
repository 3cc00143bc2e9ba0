#pragma once
// The start-up's firewall check. Other computers find the server over UDP and reach it over
// TCP, both on its port: the way is open when every active zone of the firewall (the default
// zone when none is bound) accepts everything or opens the port for both protocols, itself or
// through one of its services. Without a firewall to ask there is nothing to check: open.
#include <cstdint>

#include "platform/error/HResult.h"
#include "server/core/FirewallQuery.h"

// open is false after a failed question (logged), as it is when the port is closed.
HRESULT isFirewallNetworkDiscoveryOpen(IFirewallQuery& firewall, std::uint16_t port, bool& open);

// Asks, and when the way is not open tells the user (DLG_KREL_FIREWALL, caption DLG_KREL_TITLE,
// no icon, no owner) through the prompt service where the windows installed one, else on
// stderr. Start-up goes on either way; true when it was open.
bool checkFirewallAtStart(IFirewallQuery& firewall, std::uint16_t port);
