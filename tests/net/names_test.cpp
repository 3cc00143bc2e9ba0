// Host names and addresses: through an injected resolver, and of a connection's peer.
#include <gtest/gtest.h>

#include "net/NetworkHelper.h"
#include "platform/net/HostResolver.h"
#include "support/NetTestSupport.h"

namespace {

// Answers every name but "unknown" with the same two addresses, and turns only the first of them
// back into a name. The tests read `asked` to see the exact text that reached the resolver.
class ScriptedResolver final : public platform::net::IHostResolver {
public:
    std::vector<std::string> asked;
    std::uint32_t resolveIPv4(const std::string& name, std::vector<std::uint32_t>& addresses) override {
        asked.push_back(name);
        if (name == "unknown") return win32::WSAHOST_NOT_FOUND;
        addresses = {0x0A000005u, 0x0A000006u};
        return 0;
    }
    std::uint32_t nameOfIPv4(std::uint32_t address, std::string& name) override {
        if (address != 0x0A000005u) return win32::WSANO_DATA;
        name = "server-one";
        return 0;
    }
};

TEST(HostNames, LongNamesAreLookedUpWhole) {
    ScriptedResolver resolver;
    std::u16string ip = u"unchanged";
    ASSERT_EQ(NetworkHelper::convertHostnametoIP(u"abcdefghijklmnopqrst", ip, resolver), S_OK);
    ASSERT_EQ(resolver.asked.size(), 1u);
    EXPECT_EQ(resolver.asked[0], "abcdefghijklmnopqrst");
    EXPECT_EQ(ip, u"10.0.0.5");
    // One trailing line feed is dropped; a failure leaves the address as it was.
    ASSERT_EQ(NetworkHelper::convertHostnametoIP(u"unknown\n", ip, resolver), hresultFromWin32(win32::WSAHOST_NOT_FOUND));
    EXPECT_EQ(resolver.asked[1], "unknown");
    EXPECT_EQ(ip, u"10.0.0.5");
}

TEST(HostNames, AddressesBackToNames) {
    ScriptedResolver resolver;
    std::u16string host;
    EXPECT_EQ(NetworkHelper::convertIPtoHostname(u"10.0.0.5", host, resolver), S_OK);
    EXPECT_EQ(host, u"server-one");
    for (const char16_t* bad : {u"", u"server", u"10.0.0.1234567890", u"1.2.3"})
        EXPECT_EQ(NetworkHelper::convertIPtoHostname(bad, host, resolver), E_FAIL);
    EXPECT_EQ(NetworkHelper::convertIPtoHostname(u"10.0.0.9", host, resolver), hresultFromWin32(win32::WSANO_DATA));
}

} // namespace

namespace {

TEST(HostNames, PeerNameOfAConnectionIsItsDottedAddressAndPort) {
    auto ends = nettest::tcpPair();
    ASSERT_TRUE(ends.local && ends.peer.valid());
    nettest::FakeProbe probe;
    WireEndpoint ep{*ends.local, probe};
    std::u16string ip;
    std::uint16_t port = 0;
    ASSERT_EQ(NetworkHelper::getPeerName(ep, ip, port), S_OK);
    EXPECT_EQ(ip, u"127.0.0.1");
    // The system picks the port of the other end, so the test can only ask that it is set.
    EXPECT_NE(port, 0);
    // A peer on this PC without an address (a socket pair) has an empty one.
    auto pair = nettest::socketPair();
    WireEndpoint local{*pair.local, probe};
    ASSERT_EQ(NetworkHelper::getPeerName(local, ip, port), S_OK);
    EXPECT_TRUE(ip.empty());
}

} // namespace
