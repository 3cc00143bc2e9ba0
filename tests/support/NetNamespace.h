#pragma once
// Network namespaces that a test makes for itself (ip netns + veth), so that discovery
// broadcasts and ARP requests never reach the host's network. Needs root; where namespaces
// cannot be made, `create` says why and the test skips.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"

namespace nettest {

inline std::string ipTool() {
    for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// Two namespaces, "a" and "b", joined by one veth pair (ends "va" and "vb").
class VethPair {
public:
    VethPair() {
        static std::atomic<int> counter{0};
        prefix_ = "duva" + std::to_string(::getpid()) + "n" + std::to_string(counter++);
    }
    ~VethPair() {
        for (const std::string& ns : made_) ip({"netns", "del", ns});
    }
    VethPair(const VethPair&) = delete;
    VethPair& operator=(const VethPair&) = delete;

    std::string ns(char side) const { return prefix_ + side; }

    // Makes both namespaces, the veth pair and brings every link up. On failure `why` holds the
    // reason and nothing is left behind.
    bool create(std::string& why) {
        if (::geteuid() != 0) {
            why = "network namespaces need root";
            return false;
        }
        if (ipTool().empty()) {
            why = "the ip tool (iproute2) is missing";
            return false;
        }
        for (char side : {'a', 'b'}) {
            if (ip({"netns", "add", ns(side)}) != 0) {
                why = "ip netns add failed (no permission for network namespaces here)";
                return false;
            }
            made_.push_back(ns(side));
            ip({"-n", ns(side), "link", "set", "lo", "up"});
        }
        if (ip({"link", "add", "va", "netns", ns('a'), "type", "veth", "peer", "name", "vb", "netns", ns('b')}) != 0) {
            why = "ip link add ... type veth failed";
            return false;
        }
        for (char side : {'a', 'b'}) {
            if (ip({"-n", ns(side), "link", "set", std::string("v") + side, "up"}) != 0) {
                why = "could not bring the veth ends up";
                return false;
            }
        }
        return true;
    }

    // "ip -n <ns> <args...>"; its exit status.
    int in(char side, std::vector<std::string> args) {
        args.insert(args.begin(), {"-n", ns(side)});
        return ip(args);
    }
    int addAddress(char side, const std::string& cidr) {
        return in(side, {"addr", "add", cidr, "brd", "+", "dev", std::string("v") + side});
    }
    int setLink(char side, bool up) { return in(side, {"link", "set", std::string("v") + side, up ? "up" : "down"}); }

    // Starts `body` on a thread that lives in the namespace (threads it starts live there too).
    std::thread spawn(char side, std::function<void()> body) {
        std::string path = "/run/netns/" + ns(side);
        return std::thread([path, body = std::move(body)] {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
                if (fd >= 0) ::close(fd);
                ADD_FAILURE() << "setns into " << path;
                return;
            }
            ::close(fd);
            body();
        });
    }
    // The same, waiting for it.
    void run(char side, std::function<void()> body) { spawn(side, std::move(body)).join(); }

private:
    static int ip(const std::vector<std::string>& args) {
        std::string out, err;
        return testenv::runProcess(ipTool(), args, {}, &out, &err);
    }

    std::string prefix_;
    std::vector<std::string> made_;
};

} // namespace nettest
