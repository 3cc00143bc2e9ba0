#include "dataio/remote/UploadsAhead.h"

#include <sys/stat.h>

#include "common/ResultCodes.h"
#include "dataio/Dorvik.h"
#include "dataio/remote/RemoteRoute.h"
#include "net/ConnectionManager.h"
#include "platform/error/Win32Error.h"
#include "platform/fs/FileTime.h"
#include "platform/path/Path.h"

UploadsAhead::UploadsAhead(CConnectionManager& manager, ListingCheck& listing)
    : manager_(manager), listing_(listing), reader_(std::make_unique<CDorvik>()) {}

UploadsAhead::~UploadsAhead() {
    drop();
    {
        Lock lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

HRESULT UploadsAhead::setWorkFolders(const std::vector<std::u16string>& folders) {
    drop();
    Lock lock(mutex_);
    return reader_->setWorkFolders(folders);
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
            p.listed = ListingCheck::Listed::of(*target);
        }
        ++queued_[p.target];
        queue_.push_back(std::move(p));
    }
}

UploadsAhead::Planned UploadsAhead::pop() {
    Planned p = std::move(queue_.front());
    queue_.pop_front();
    auto it = queued_.find(p.target);
    if (--it->second == 0) queued_.erase(it);
    return p;
}

void UploadsAhead::settle(Lock& lock) {
    changed_.wait(lock, [&] { return !busy_; });
}

void UploadsAhead::startRow() {
    if (busy_ || queue_.empty() || !queue_.front().ahead) return;
    std::uint64_t bytes = 0;
    row_.clear();
    while (!queue_.empty() && queue_.front().ahead && row_.size() < kRowFiles &&
           (row_.empty() || bytes + queue_.front().size <= kRowBytes)) {
        bytes += queue_.front().size;
        row_.push_back(pop());
        inFlight_.insert(row_.back().target);
    }
    busy_ = true;
    if (!worker_.joinable()) worker_ = std::thread(&UploadsAhead::work, this);
    changed_.notify_all();
}

HRESULT UploadsAhead::take(const _DUVA_SYNC_ITEM& target) {
    const std::u16string key = target.fullPath.str();
    Lock lock(mutex_);
    for (;;) {
        if (auto it = done_.find(key); it != done_.end()) {
            const HRESULT hr = it->second;
            done_.erase(it);
            // The next row goes while the engine carries on with this one.
            startRow();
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
        startRow();
        if (inFlight_.size() == before) changed_.wait(lock);
    }
}

void UploadsAhead::drop() {
    Lock lock(mutex_);
    settle(lock);
    queue_.clear();
    queued_.clear();
    done_.clear();
}

void UploadsAhead::work() {
    Lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || busy_; });
        if (!busy_) return;
        std::vector<Planned> row = std::move(row_);
        lock.unlock();
        sendRow(row);
        lock.lock();
        for (const Planned& p : row) inFlight_.erase(p.target);
        busy_ = false;
        changed_.notify_all();
    }
}

void UploadsAhead::sendRow(std::vector<Planned>& row) {
    std::vector<PutJob> jobs(row.size());
    // The targets checked and the row put on one connection.
    auto held = manager_.hold();
    std::vector<bool> unchanged(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) unchanged[i] = SUCCEEDED(listing_.check(row[i].listed));
    for (std::size_t i = 0; i < row.size(); ++i) {
        const Planned& p = row[i];
        jobs[i].serverPath = p.serverPath;
        // Only the source as it was listed goes ahead, to a target as it was listed; else it is
        // copied in its turn.
        jobs[i].open = [this, &p, keep = unchanged[i]](platform::UniqueFd& file) {
            if (!keep) return E_FAIL;
            HRESULT hr = reader_->openToSend(p.source, file);
            struct stat st{};
            if (SUCCEEDED(hr) && (::fstat(file.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != p.size ||
                                  platform::fs::ticksFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)) !=
                                      p.time.ticks()))
                hr = E_FAIL;
            return hr;
        };
    }
    // A file whose folder is not there yet (it is made in its own turn, which comes later) has
    // its folder made now, plain: the folder's turn gives it its attributes.
    const HRESULT rowResult = manager_.putFilesFrom(jobs, [this](const PutJob& job, HRESULT refusal) {
        if (refusal != hresultFromWin32(win32::ERROR_PATH_NOT_FOUND)) return false;
        _DUVA_SYNC_ITEM folder;
        folder.kind = 1;
        folder.attributes = FILE_ATTRIBUTE_DIRECTORY;
        folder.fullPath = platform::path::parent(job.serverPath);
        return SUCCEEDED(manager_.createFolder(folder, WIRE_DATA_FILES));
    });
    const std::uint64_t putOn = manager_.connections();
    held.unlock();
    // Each file put is stamped; the first stamp waits for the server to make the row durable.
    // When the connection ended in the row, a server forgets the failures of batches it kept
    // for that connection, so not even its "done"s count: those files are made in their turn,
    // on the connection made again. A failure the server told stands.
    std::vector<_DUVA_SYNC_ITEM> stamps;
    std::vector<std::size_t> stamped;
    std::unordered_map<std::u16string, HRESULT> outcome;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (jobs[i].result == S_OK && SUCCEEDED(rowResult)) {
            stamps.push_back(row[i].stamp);
            stamped.push_back(i);
        } else if (FAILED(jobs[i].result)) {
            outcome[row[i].target] = jobs[i].result;
        } else if (FAILED(rowResult) && unchanged[i]) {
            // Cut short: the server may have put it in place all the same.
            listing_.mayHavePut(row[i].target, row[i].size);
        }
    }
    if (!stamps.empty()) {
        held.lock();
        // Stamped only on the connection they were put on: on another, the place may hold
        // another client's file by now.
        manager_.resumeIfLost();
        std::vector<HRESULT> results(stamps.size(), E_NET_CLOSED);
        HRESULT stampResult = E_NET_CLOSED;
        if (manager_.connections() == putOn) stampResult = manager_.setFileLastWriteTimes(stamps, results);
        held.unlock();
        // A stamp the connection's end left unanswered (or not sent) confirms nothing: that file
        // is made in its turn.
        for (std::size_t k = 0; k < stamped.size(); ++k) {
            const Planned& p = row[stamped[k]];
            if (SUCCEEDED(stampResult) || results[k] != stampResult)
                outcome[p.target] = results[k];
            else
                listing_.mayHavePut(p.target, p.size);
        }
    }
    Lock lock(mutex_);
    for (auto& [target, hr] : outcome) done_[target] = hr;
}
