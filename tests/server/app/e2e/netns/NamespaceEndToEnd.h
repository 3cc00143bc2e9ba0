#pragma once
// The end-to-end fixture with two network namespaces of the test's own, "a" (the client's side)
// and "b" (the server's), joined by a veth pair on one /24: a at .1, b at .2. A server started
// here listens on every address of its namespace. Where namespaces cannot be made, `why` says
// so and the cases skip.
#include "server/app/e2e/EndToEnd.h"
#include "support/NetNamespace.h"

namespace e2e {

class NamespaceEndToEnd : public EndToEnd {
protected:
    // `subnet` as "10.81.0": the namespaces get .1 and .2 in it.
    explicit NamespaceEndToEnd(std::string subnet) : subnet_(std::move(subnet)) {}

    void SetUp() override {
        EndToEnd::SetUp();
        ready = veth.create(why) && veth.addAddress('a', subnet_ + ".1/24") == 0 &&
                veth.addAddress('b', subnet_ + ".2/24") == 0;
        if (!ready && why.empty()) why = "could not give the veth ends their addresses";
        server.listenOnEveryAddress();
    }
    std::string clientAddress() const { return subnet_ + ".1"; }
    std::string serverAddress() const { return subnet_ + ".2"; }
    // Starts the server in namespace b.
    void startServerInNamespace() {
        server.writeConfig(serverConfig());
        std::string failed;
        ASSERT_TRUE(server.start(failed, {nettest::ipTool(), "netns", "exec", veth.ns('b')})) << failed;
    }

    nettest::VethPair veth;
    std::string why;
    bool ready = false;

private:
    std::string subnet_;
};

} // namespace e2e
