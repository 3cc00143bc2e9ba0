#include "server/core/PutBatcher.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/log/DebugLog.h"
#include "platform/error/Win32Error.h"

namespace {

// Each pending file holds three descriptors, and two batches may be held at once (one filling,
// one being finished): what the descriptor limit leaves after some room for everything else.
std::size_t filesWithinLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
    const rlim_t room = limit.rlim_cur > 512 ? limit.rlim_cur - 512 : 0;
    return std::clamp<std::size_t>(static_cast<std::size_t>(room / 8), 8, PutBatcher::kBackgroundFiles);
}

int syncFileSystem(int fd) { return ::syncfs(fd) == 0 ? 0 : errno; }
int syncFile(int fd) { return ::fdatasync(fd) == 0 ? 0 : errno; }

} // namespace

PutBatcher::PutBatcher(Flush flush, std::size_t maxFiles)
    : flush_(std::move(flush)), maxFiles_(maxFiles ? maxFiles : filesWithinLimit()) {
    if (!flush_.fileSystem) flush_.fileSystem = syncFileSystem;
    if (!flush_.file) flush_.file = syncFile;
    timer_ = std::thread(&PutBatcher::run, this);
}

PutBatcher::~PutBatcher() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    timer_.join();
    complete();
}

void PutBatcher::add(ConnectionId owner, std::u16string key, platform::fs::PendingFile file, std::uint64_t bytes) {
    bool wait = false, wake = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto found = failures_.find(owner);
        if (found != failures_.end()) found->second.erase(key);
        // A newer put of the same target replaces the pending one.
        auto it = index_.find(key);
        if (it != index_.end()) {
            Entry& old = filling_[it->second];
            old.file.abandon();
            fillingBytes_ -= old.bytes;
            old.bytes = 0;
        }
        // The timer sleeps without a deadline while nothing is pending: the first file wakes it.
        wake = filling_.empty();
        if (wake) oldest_ = std::chrono::steady_clock::now();
        index_[key] = filling_.size();
        fillingBytes_ += bytes;
        filling_.push_back(Entry{owner, std::move(key), std::move(file), bytes});
        if (filling_.size() >= maxFiles_ || fillingBytes_ >= kMaxBytes) full_ = true;
        wake = wake || full_;
        // Far beyond: the batch before is still being finished, and this one waits for it.
        wait = filling_.size() >= 2 * maxFiles_;
    }
    if (wait) {
        complete();
    } else if (wake) {
        wake_.notify_all();
    }
}

void PutBatcher::complete() {
    std::lock_guard<std::mutex> one(finishing_);
    Batch batch;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (filling_.empty()) return;
        batch.swap(filling_);
        index_.clear();
        fillingBytes_ = 0;
        full_ = false;
    }
    finish(batch);
}

void PutBatcher::finish(Batch& batch) {
    constexpr const char16_t* kMethod = u" (PutBatcher::finish)";
    // The file systems the batch is on, each with how many of its files.
    struct Device {
        dev_t id;
        std::size_t files = 0;
        int fd = -1;
        int error = 0;
    };
    std::vector<Device> devices;
    std::vector<std::size_t> deviceOf(batch.size(), 0);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const Entry& e = batch[i];
        if (!e.file.isOpen()) continue;
        struct stat st{};
        if (::fstat(e.file.fd(), &st) != 0) st.st_dev = 0;
        auto d = std::find_if(devices.begin(), devices.end(), [&](const Device& x) { return x.id == st.st_dev; });
        if (d == devices.end()) d = devices.insert(devices.end(), Device{st.st_dev, 0, e.file.fd(), 0});
        ++d->files;
        deviceOf[i] = static_cast<std::size_t>(d - devices.begin());
    }
    for (Device& d : devices)
        if (d.files > 2) d.error = flush_.fileSystem(d.fd);
    platform::fs::CommitOptions commit;
    commit.flush = false;
    commit.umask = platform::fs::processUmask();   // once for the batch
    for (std::size_t i = 0; i < batch.size(); ++i) {
        Entry& e = batch[i];
        if (!e.file.isOpen()) continue;
        Device& d = devices[deviceOf[i]];
        int err = d.error;
        if (err == 0 && d.files <= 2) err = flush_.file(e.file.fd());
        HRESULT hr = err ? platform::hresultFromErrno(err) : S_OK;
        // Durable now: each one in place in its turn.
        if (SUCCEEDED(hr)) hr = e.file.commit(commit);
        if (FAILED(hr)) {
            LOG_FAILED(kMethod, hr);
            e.file.abandon();
            fail(e, hr);
        }
    }
}

void PutBatcher::fail(const Entry& entry, HRESULT hr) {
    std::lock_guard<std::mutex> hold(mutex_);
    // A newer put of the same target is pending: that one is what the next request is about.
    if (index_.count(entry.key) != 0) return;
    failures_[entry.owner][entry.key] = hr;
}

HRESULT PutBatcher::takeFailure(ConnectionId owner, const std::u16string& key) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = failures_.find(owner);
    if (found == failures_.end()) return S_OK;
    auto it = found->second.find(key);
    if (it == found->second.end()) return S_OK;
    const HRESULT hr = it->second;
    found->second.erase(it);
    if (found->second.empty()) failures_.erase(found);
    return hr;
}

void PutBatcher::endConnection(ConnectionId owner) {
    complete();
    std::lock_guard<std::mutex> hold(mutex_);
    failures_.erase(owner);
}

std::size_t PutBatcher::pending() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return filling_.size();
}

void PutBatcher::run() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (!stop_) {
        if (filling_.empty()) {
            wake_.wait(hold);
            continue;
        }
        const auto due = oldest_ + kMaxAge;
        if (!full_ && std::chrono::steady_clock::now() < due) {
            wake_.wait_until(hold, due);
            continue;
        }
        hold.unlock();
        complete();
        hold.lock();
    }
}
