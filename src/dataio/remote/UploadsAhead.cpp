#include "dataio/remote/UploadsAhead.h"

#include <algorithm>
#include <sys/stat.h>

#include "dataio/Dorvik.h"
#include "dataio/remote/RemoteRoute.h"
#include "net/ConnectionManager.h"
#include "platform/error/Win32Error.h"
#include "platform/fs/FileTime.h"
#include "platform/path/Path.h"

UploadsAhead::UploadsAhead(CConnectionManager& manager) : manager_(manager) {
    auto first = std::make_unique<Lane>();
    first->manager = &manager_;
    first->reader = std::make_unique<CDorvik>();
    lanes_.push_back(std::move(first));
}

UploadsAhead::~UploadsAhead() {
    drop();
    {
        Lock lock(mutex_);
        lanes_[0]->stop = true;
    }
    changed_.notify_all();
    if (lanes_[0]->worker.joinable()) lanes_[0]->worker.join();
}

HRESULT UploadsAhead::setWorkFolders(const std::vector<std::u16string>& folders) {
    drop();
    Lock lock(mutex_);
    workFolders_ = folders;
    HRESULT result = S_OK;
    for (auto& lane : lanes_) {
        const HRESULT hr = lane->reader->setWorkFolders(folders);
        if (FAILED(hr)) result = hr;
    }
    return result;
}

void UploadsAhead::plan(const CDataIO::CopyPlan& copies) {
    Lock lock(mutex_);
    for (const auto& [source, target] : copies) {
        Planned p;
        p.target = target->fullPath.str();
        std::u16string host, rest;
        const bool fromServer = remote_route::split(source->fullPath.str(), host, rest);
        const bool toServer = remote_route::split(p.target, host, rest);
        if (!fromServer && toServer && source->kind == 0 && source->size <= kLargestFile) {
            p.ahead = true;
            p.source = source->fullPath.str();
            p.serverPath = rest;
            p.time = source->time;
            p.size = source->size;
            p.stamp = remote_route::onServer(*target, rest);
            p.stamp.time = source->time;
            p.stamp.attributes = source->attributes;
            ++queuedAhead_;
        }
        ++queued_[p.target];
        queue_.push_back(std::move(p));
    }
}

UploadsAhead::Planned UploadsAhead::pop() {
    Planned p = std::move(queue_.front());
    queue_.pop_front();
    if (p.ahead) --queuedAhead_;
    auto it = queued_.find(p.target);
    if (--it->second == 0) queued_.erase(it);
    return p;
}

bool UploadsAhead::idle() const {
    return std::none_of(lanes_.begin(), lanes_.end(), [](const auto& lane) { return lane->busy; });
}

void UploadsAhead::settle(Lock& lock) {
    changed_.wait(lock, [&] { return idle(); });
}

UploadsAhead::Lane* UploadsAhead::secondLane(Lock& lock) {
    if (lanes_.size() > 1) return lanes_[1].get();
    if (secondTried_ || queuedAhead_ < kSecondLaneFiles) return nullptr;
    secondTried_ = true;
    // Connecting takes a while: the lock is let go meanwhile (only this thread adds lanes).
    lock.unlock();
    auto lane = std::make_unique<Lane>();
    lane->owned = manager_.openSibling();
    lane->reader = std::make_unique<CDorvik>();
    lock.lock();
    if (!lane->owned) return nullptr;
    lane->manager = lane->owned.get();
    lane->reader->setWorkFolders(workFolders_);
    lanes_.push_back(std::move(lane));
    return lanes_.back().get();
}

void UploadsAhead::startRow(Lock& lock) {
    for (;;) {
        if (queue_.empty() || !queue_.front().ahead) return;
        Lane* lane = nullptr;
        for (auto& each : lanes_)
            if (!each->busy) {
                lane = each.get();
                break;
            }
        if (!lane) {
            lane = secondLane(lock);
            if (!lane || lane->busy) return;
            continue;   // the queue may have changed while the lock was let go
        }
        std::uint64_t bytes = 0;
        lane->row.clear();
        while (!queue_.empty() && queue_.front().ahead && lane->row.size() < kRowFiles &&
               (lane->row.empty() || bytes + queue_.front().size <= kRowBytes)) {
            bytes += queue_.front().size;
            lane->row.push_back(pop());
            inFlight_.insert(lane->row.back().target);
        }
        lane->busy = true;
        if (!lane->worker.joinable()) lane->worker = std::thread(&UploadsAhead::work, this, std::ref(*lane));
        changed_.notify_all();
    }
}

HRESULT UploadsAhead::take(const _DUVA_SYNC_ITEM& target) {
    const std::u16string key = target.fullPath.str();
    Lock lock(mutex_);
    for (;;) {
        if (auto it = done_.find(key); it != done_.end()) {
            const HRESULT hr = it->second;
            done_.erase(it);
            // The next rows go while the engine carries on with this one.
            startRow(lock);
            return hr;
        }
        if (inFlight_.count(key) != 0) {
            changed_.wait(lock, [&] { return inFlight_.count(key) == 0; });
            continue;
        }
        if (queued_.count(key) == 0) return S_FALSE;
        // Planned copies that were never asked for are passed over.
        while (queue_.front().target != key) pop();
        if (!queue_.front().ahead) {
            // Made in its turn, after everything before it.
            settle(lock);
            pop();
            return S_FALSE;
        }
        const std::size_t before = inFlight_.size();
        startRow(lock);
        if (inFlight_.size() == before) changed_.wait(lock);
    }
}

void UploadsAhead::drop() {
    std::unique_ptr<Lane> second;
    {
        Lock lock(mutex_);
        settle(lock);
        queue_.clear();
        queued_.clear();
        queuedAhead_ = 0;
        done_.clear();
        secondTried_ = false;
        // The second connection ends with the run's copies.
        if (lanes_.size() > 1) {
            second = std::move(lanes_[1]);
            lanes_.resize(1);
            second->stop = true;
            changed_.notify_all();
        }
    }
    if (second && second->worker.joinable()) second->worker.join();
}

void UploadsAhead::work(Lane& lane) {
    Lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return lane.stop || lane.busy; });
        if (!lane.busy) return;
        std::vector<Planned> row = std::move(lane.row);
        lock.unlock();
        sendRow(lane, row);
        lock.lock();
        for (const Planned& p : row) inFlight_.erase(p.target);
        lane.busy = false;
        changed_.notify_all();
    }
}

void UploadsAhead::sendRow(Lane& lane, std::vector<Planned>& row) {
    std::vector<PutJob> jobs(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const Planned& p = row[i];
        jobs[i].serverPath = p.serverPath;
        // Only the source as it was listed goes ahead; one that changed since is copied in its
        // turn, as it is then.
        jobs[i].open = [&lane, &p](platform::UniqueFd& file) {
            HRESULT hr = lane.reader->openToSend(p.source, file);
            struct stat st{};
            if (SUCCEEDED(hr) && (::fstat(file.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != p.size ||
                                  platform::fs::ticksFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)) !=
                                      p.time.ticks()))
                hr = E_FAIL;
            return hr;
        };
    }
    CConnectionManager& manager = *lane.manager;
    // A file whose folder is not there yet (it is made in its own turn, which comes later) has
    // its folder made now, plain: the folder's turn gives it its attributes.
    manager.putFilesFrom(jobs, [&manager](const PutJob& job, HRESULT refusal) {
        if (refusal != hresultFromWin32(win32::ERROR_PATH_NOT_FOUND)) return false;
        _DUVA_SYNC_ITEM folder;
        folder.kind = 1;
        folder.attributes = FILE_ATTRIBUTE_DIRECTORY;
        folder.fullPath = platform::path::parent(job.serverPath);
        return SUCCEEDED(manager.createFolder(folder, WIRE_DATA_FILES));
    });
    // Each file put is stamped; the first stamp waits for the server to make the row durable.
    std::vector<_DUVA_SYNC_ITEM> stamps;
    std::vector<std::size_t> stamped;
    std::unordered_map<std::u16string, HRESULT> outcome;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (jobs[i].result == S_OK) {
            stamps.push_back(row[i].stamp);
            stamped.push_back(i);
        } else if (FAILED(jobs[i].result)) {
            outcome[row[i].target] = jobs[i].result;
        }
    }
    if (!stamps.empty()) {
        std::vector<HRESULT> results;
        manager.setFileLastWriteTimes(stamps, results);
        for (std::size_t k = 0; k < stamped.size(); ++k) outcome[row[stamped[k]].target] = results[k];
    }
    Lock lock(mutex_);
    for (auto& [target, hr] : outcome) done_[target] = hr;
}
