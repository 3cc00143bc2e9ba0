#pragma once
// A connection manager against a scripted server on loopback, with fixed local names and a
// liveness probe that always answers; nothing ever looks a name up or broadcasts.
#include <gtest/gtest.h>

#include "net/ConnectionManager.h"
#include "net/ScriptedServer.h"
#include "support/TestEnv.h"
#include "wire/DataPacker.h"
#include "wire/PackageTypes.h"

namespace nettest {

inline ConnectionSeams quietSeams(FakeProbe& probe) {
    ConnectionSeams s;
    s.probe = &probe;
    s.localNames = [](LocalNames& n) {
        n = {u"PC1", u"ann"};
        return S_OK;
    };
    s.findByDiscovery = [](const std::u16string&, std::uint16_t, std::u16string&) { return E_FAIL; };
    return s;
}

// A payload built with the product's own writer (its bytes are checked by the packer tests).
inline std::vector<std::uint8_t> payloadOf(const std::function<void(CDataPacker&)>& fill) {
    CDataPacker p;
    fill(p);
    return p.bytes();
}

// A string as its payload bytes.
inline std::vector<std::uint8_t> str(const std::u16string& s) {
    return payloadOf([&](CDataPacker& p) { p.packString(s); });
}

class ManagerFixture : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    FakeProbe probe;
    ScriptedServer server;
    CConnectionManager mgr{quietSeams(probe)};

    void connect() { ASSERT_EQ(mgr.connectToServer(u"127.0.0.1", server.port(), 1), S_OK); }
};

} // namespace nettest
