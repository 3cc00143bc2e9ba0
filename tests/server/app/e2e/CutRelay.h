#pragma once
// A TCP relay on loopback between the client and the server, for runs whose connection breaks
// in the middle: every byte passes through as it comes, but (when asked) the connection on
// which the client sends its first put (request 8) is cut right there, both ends closed before
// the put reaches the server; and every connection made after one ended (cut, or closed by
// either side) is held, not yet connected to the server, until the test lets them go. From
// then on everything passes. Every wait is sliced and ends with the relay.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "support/NetTestSupport.h"
#include "wire/Package.h"
#include "wire/PackageTypes.h"

namespace e2e {

class CutRelay {
public:
    CutRelay(std::uint16_t serverPort, bool cutAtFirstPut) : serverPort_(serverPort), cutAtFirstPut_(cutAtFirstPut) {
        EXPECT_TRUE(listener_.valid()) << "the relay could not listen";
        accepting_ = std::thread([this] { acceptLoop(); });
    }
    ~CutRelay() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        accepting_.join();
        for (std::thread& t : threads_) t.join();
    }
    CutRelay(const CutRelay&) = delete;
    CutRelay& operator=(const CutRelay&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    // Waits until the first put was cut; false when `timeoutMs` passed first.
    bool waitForCut(int timeoutMs) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return cut_; });
    }
    // Waits until a connection made after one ended is held; false when `timeoutMs` passed first.
    bool waitForHeld(int timeoutMs) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return held_ > 0; });
    }
    // Connects what is held to the server, and whatever comes later at once.
    void letGo() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            letGo_ = true;
        }
        changed_.notify_all();
    }

private:
    static constexpr int kSliceMs = 100;
    static constexpr auto kLongestHold = std::chrono::seconds(120);

    void acceptLoop() {
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(mutex_);
                if (stop_) return;
            }
            nettest::UniqueFd client = listener_.accept(kSliceMs);
            if (!client.valid()) continue;
            std::lock_guard<std::mutex> hold(mutex_);
            threads_.emplace_back([this, fd = client.release()] { serve(nettest::UniqueFd(fd)); });
        }
    }

    nettest::UniqueFd connectToServer() const {
        nettest::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(serverPort_);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return {};
        return fd;
    }

    void serve(nettest::UniqueFd client) {
        {
            std::unique_lock<std::mutex> hold(mutex_);
            if (ended_ && !letGo_) {
                ++held_;
                changed_.notify_all();
                changed_.wait_for(hold, kLongestHold, [&] { return letGo_ || stop_; });
            }
            if (stop_ || (ended_ && !letGo_)) return;
        }
        nettest::UniqueFd server = connectToServer();
        if (server.valid()) {
            std::thread back([&] { pump(server.get(), client.get(), false); });
            pump(client.get(), server.get(), cutAtFirstPut_);
            back.join();
        }
        std::lock_guard<std::mutex> hold(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    // Passes what `from` sends on to `to` until either end is closed; with `watch`, reads the
    // packets as they pass and cuts at the first put of all connections.
    void pump(int from, int to, bool watch) {
        std::vector<std::uint8_t> header;
        std::uint64_t payloadLeft = 0;
        std::uint8_t buf[1 << 16];
        bool cutHere = false;
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(mutex_);
                if (stop_) break;
                if (cut_) watch = false;
            }
            pollfd p{from, POLLIN, 0};
            if (::poll(&p, 1, kSliceMs) == 0) continue;
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            if (n <= 0) break;
            std::vector<std::uint8_t> out;
            for (ssize_t i = 0; i < n && !cutHere;) {
                if (!watch || payloadLeft > 0) {
                    const std::size_t take =
                        watch ? static_cast<std::size_t>(std::min<std::uint64_t>(payloadLeft, static_cast<std::uint64_t>(n - i)))
                              : static_cast<std::size_t>(n - i);
                    out.insert(out.end(), buf + i, buf + i + take);
                    i += static_cast<ssize_t>(take);
                    if (watch) payloadLeft -= take;
                    continue;
                }
                header.push_back(buf[i++]);
                if (header.size() < PACKAGE_HEADER_SIZE) continue;
                const _PACKAGE_HEADER h = decodePackageHeader(header.data());
                if (h.type == PKG_PUT_FILE_REQUEST) {
                    cutHere = true;
                    break;
                }
                out.insert(out.end(), header.begin(), header.end());
                header.clear();
                payloadLeft = h.length;
            }
            if (!out.empty() && !nettest::writeAll(to, out)) break;
            if (cutHere) break;
        }
        {
            // Ended before either side can see it: a connection made after it is held.
            std::lock_guard<std::mutex> hold(mutex_);
            ended_ = true;
            cut_ = cut_ || cutHere;
            changed_.notify_all();
        }
        // Both ends go: the other direction's pump ends too.
        ::shutdown(from, SHUT_RDWR);
        ::shutdown(to, SHUT_RDWR);
    }

    const std::uint16_t serverPort_;
    const bool cutAtFirstPut_;
    nettest::Listener listener_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool cut_ = false;
    bool ended_ = false;
    bool letGo_ = false;
    int held_ = 0;
    std::list<std::thread> threads_;
    std::thread accepting_;
};

} // namespace e2e
