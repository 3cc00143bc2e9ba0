#pragma once
// What a server search reported, for the tests of discovery (header-only, so only they link the
// network library).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "net/FoundHostSink.h"

namespace nettest {

struct Found {
    std::u16string ip, name;
    bool operator==(const Found&) const = default;
};

// Keeps every report of a search, in order.
class FoundHostCollector final : public IFoundHostSink {
public:
    HRESULT addFoundHost(std::u16string ip, std::u16string hostName) override {
        std::lock_guard<std::mutex> lock(mutex_);
        found_.push_back({std::move(ip), std::move(hostName)});
        changed_.notify_all();
        return S_OK;
    }
    // What was reported once `count` reports came or `ms` passed.
    std::vector<Found> waitFor(std::size_t count, int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return found_.size() >= count; });
        return found_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Found> found_;
};

} // namespace nettest
