/*
 * Chooses the probe once per process: the permission is asked on the first call and its answer
 * kept for later ones.
 */
#include "net/LivenessProbe.h"

#include "net/ArpLivenessProbe.h"
#include "net/NeighbourLivenessProbe.h"
#include "platform/net/ArpRequester.h"

ILivenessProbe::~ILivenessProbe() = default;

ILivenessProbe& processLivenessProbe() {
    static CArpLivenessProbe arp;
    static CNeighbourLivenessProbe neighbours;
    static const bool mayUseArp = platform::net::ArpRequester::permitted();
    if (mayUseArp) return arp;
    return neighbours;
}
