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
    // The targets checked and the row put, with its stamps, on one connection.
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
    std::vector<_DUVA_SYNC_ITEM> stamps(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) stamps[i] = row[i].stamp;
    std::vector<HRESULT> stamped;
    manager_.putFilesStamped(jobs, stamps, stamped, [this](const PutJob& job, HRESULT refusal) {
        if (refusal != hresultFromWin32(win32::ERROR_PATH_NOT_FOUND)) return false;
        _DUVA_SYNC_ITEM folder;
        folder.kind = 1;
        folder.attributes = FILE_ATTRIBUTE_DIRECTORY;
        folder.fullPath = platform::path::parent(job.serverPath);
        return SUCCEEDED(manager_.createFolder(folder, WIRE_DATA_FILES));
    });
    held.unlock();
    // A file counts as made once its stamp succeeded: the server put it in place with its time.
    // One whose stamp the connection's end left unanswered is made in its turn, on the
    // connection made again: the server removed it unstamped, unless the stamp arrived and only
    // its answer was lost, so the listing check takes a file of its size there for this run's
    // own. A failure the server told stands.
    std::unordered_map<std::u16string, HRESULT> outcome;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (FAILED(jobs[i].result))
            outcome[row[i].target] = jobs[i].result;
        else if (jobs[i].result == S_OK && stamped[i] != S_FALSE)
            outcome[row[i].target] = stamped[i];
        else if (unchanged[i])
            listing_.mayHavePut(row[i].target, row[i].size);
    }
    Lock lock(mutex_);
    for (auto& [target, hr] : outcome) done_[target] = hr;
}
