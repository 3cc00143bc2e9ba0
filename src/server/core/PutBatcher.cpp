#include "server/core/PutBatcher.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/log/DebugLog.h"
#include "platform/error/Win32Error.h"
#include "platform/process/OpenFileLimit.h"

namespace {

// Each pending file holds three descriptors, and two batches may be held at once (one filling,
// one being finished): what the descriptor limit leaves after some room for everything else.
// The files that wait for their stamps hold theirs as well, so the soft limit goes up to the
// hard one first.
std::size_t filesWithinLimit() {
    std::uint64_t before = 0, soft = 0;
    if (platform::process::raiseOpenFileLimit(before, soft) != 0) return 4096;
    if (soft == RLIM_INFINITY) return 4096;
    const std::uint64_t room = soft > 512 ? soft - 512 : 0;
    return std::clamp<std::size_t>(static_cast<std::size_t>(room / 8), 8, PutBatcher::kBackgroundFiles);
}

int syncFileSystem(int fd) { return ::syncfs(fd) == 0 ? 0 : errno; }
int syncFile(int fd) { return ::fdatasync(fd) == 0 ? 0 : errno; }

} // namespace

PutBatcher::PutBatcher(Flush flush, std::size_t maxFiles, std::size_t maxWaiting)
    : flush_(std::move(flush)), maxFiles_(maxFiles ? maxFiles : filesWithinLimit()), maxWaiting_(maxWaiting) {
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

void PutBatcher::add(ConnectionId owner, std::u16string key, platform::fs::PendingFile file, std::uint64_t bytes,
                     bool awaitsStamp) {
    bool wait = false, wake = false;
    Entry replaced;   // removed once the lock is let go
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto found = failures_.find(owner);
        if (found != failures_.end()) found->second.erase(key);
        // A newer put of the same target replaces the pending one, or the one waiting for its
        // stamp.
        auto it = index_.find(key);
        if (it != index_.end()) {
            Entry& old = filling_[it->second];
            old.file.abandon();
            fillingBytes_ -= old.bytes;
            old.bytes = 0;
        }
        if (auto w = waiting_.find(key); w != waiting_.end()) replaced = unwait(w);
        // The timer sleeps without a deadline while nothing is pending: the first file wakes it.
        wake = filling_.empty();
        if (wake) oldest_ = std::chrono::steady_clock::now();
        index_[key] = filling_.size();
        fillingBytes_ += bytes;
        filling_.push_back(Entry{owner, std::move(key), std::move(file), bytes, awaitsStamp, std::nullopt, 077});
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
    completeFinishing();
}

void PutBatcher::completeFinishing() {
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
    const std::uint32_t umask = platform::fs::processUmask();   // once for the batch
    for (std::size_t i = 0; i < batch.size(); ++i) {
        Entry& e = batch[i];
        if (!e.file.isOpen()) continue;
        Device& d = devices[deviceOf[i]];
        int err = d.error;
        if (err == 0 && d.files <= 2) err = flush_.file(e.file.fd());
        if (err != 0) {
            const HRESULT hr = platform::hresultFromErrno(err);
            LOG_FAILED(kMethod, hr);
            e.file.abandon();
            fail(e, hr);
            continue;
        }
        // Durable now: each one in place in its turn, but one that takes its name with its stamp.
        e.umask = umask;
        if (e.awaitsStamp && !e.stamp) {
            std::lock_guard<std::mutex> hold(mutex_);
            keep(e);
            continue;
        }
        if (const HRESULT hr = place(e); FAILED(hr)) fail(e, hr);
    }
}

void PutBatcher::keep(Entry& entry) {
    // A newer put of the target is pending: that one is what its stamp will be for.
    if (index_.count(entry.key) != 0) {
        entry.file.abandon();
        return;
    }
    if (auto w = waiting_.find(entry.key); w != waiting_.end()) unwait(w);
    std::size_t& held = waitingOf_[entry.owner];
    if (held >= maxWaiting_) {
        LOG_ERR(u" (PutBatcher::keep)", u"Too many files wait for their stamps on one connection: %s removed",
                entry.key);
        entry.file.abandon();
        failures_[entry.owner][entry.key] = hresultFromWin32(win32::ERROR_TOO_MANY_OPEN_FILES);
        return;
    }
    ++held;
    const std::u16string key = entry.key;
    waiting_.insert_or_assign(key, std::move(entry));
}

PutBatcher::Entry PutBatcher::unwait(std::unordered_map<std::u16string, Entry>::iterator it) {
    Entry entry = std::move(it->second);
    waiting_.erase(it);
    auto count = waitingOf_.find(entry.owner);
    if (count != waitingOf_.end() && --count->second == 0) waitingOf_.erase(count);
    return entry;
}

HRESULT PutBatcher::place(Entry& entry) {
    platform::fs::CommitOptions commit;
    commit.flush = false;
    commit.umask = entry.umask;
    if (entry.stamp) {
        commit.lastWriteTime = entry.stamp->ticks;
        commit.attributes = entry.stamp->attributes;
    }
    const HRESULT hr = entry.file.commit(commit);
    if (FAILED(hr)) {
        LOG_FAILED(u" (PutBatcher::place)", hr);
        entry.file.abandon();
    }
    return hr;
}

bool PutBatcher::takeWaiting(ConnectionId owner, const std::u16string& key, const std::optional<Stamp>& stamp,
                             Entry& entry) {
    // No batch is being finished meanwhile: the file is pending, waiting, or not there at all.
    std::lock_guard<std::mutex> one(finishing_);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto f = index_.find(key);
        if (f != index_.end() && filling_[f->second].owner == owner && filling_[f->second].awaitsStamp &&
            filling_[f->second].file.isOpen()) {
            // Not flushed yet: it goes in place with its batch.
            Entry& e = filling_[f->second];
            e.stamp = stamp;
            e.awaitsStamp = stamp.has_value();
        } else {
            auto w = waiting_.find(key);
            if (w == waiting_.end() || w->second.owner != owner) return false;
            entry = unwait(w);
            entry.stamp = stamp;
            return true;
        }
    }
    completeFinishing();
    return true;
}

HRESULT PutBatcher::stamp(ConnectionId owner, const std::u16string& key, const Stamp& stamp) {
    Entry entry;
    if (!takeWaiting(owner, key, stamp, entry)) return S_FALSE;
    // Put in place with its batch: its failure, if any, was kept for it.
    if (!entry.file.isOpen()) return takeFailure(owner, key);
    return place(entry);
}

void PutBatcher::release(ConnectionId owner, const std::u16string& key) {
    Entry entry;
    if (!takeWaiting(owner, key, std::nullopt, entry) || !entry.file.isOpen()) return;
    if (const HRESULT hr = place(entry); FAILED(hr)) fail(entry, hr);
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
    // What it put and never stamped is nobody's to flush: its client did not count it as made.
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (Entry& e : filling_)
            if (e.owner == owner && e.awaitsStamp && !e.stamp) {
                e.file.abandon();
                fillingBytes_ -= e.bytes;
                e.bytes = 0;
            }
    }
    complete();
    std::vector<Entry> gone;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (it->second.owner == owner) {
                auto next = std::next(it);
                gone.push_back(unwait(it));
                it = next;
            } else {
                ++it;
            }
        }
        failures_.erase(owner);
    }
    // Their temp files go as the entries do.
}

std::size_t PutBatcher::pending() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return filling_.size();
}

std::size_t PutBatcher::waiting() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return waiting_.size();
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
