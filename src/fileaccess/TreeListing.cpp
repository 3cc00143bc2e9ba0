#include "fileaccess/TreeListing.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "platform/fs/FolderChain.h"
#include "platform/fs/Listing.h"
#include "platform/fs/RootFolder.h"
#include "platform/fs/TempFile.h"
#include "platform/handle/UniqueFd.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"

namespace dorvik {

namespace fs = platform::fs;
namespace path = platform::path;

namespace {

// A record's attributes, and a file's last-write time and size, from the look the listing
// took: the same values and failures as asking CFolderAccess::getAttributes (a folder) or
// CFileAccess::getAttributes, getLastWriteTime and getSize (a file) for them.
HRESULT fillDetails(const fs::DirEntryInfo& entry, _DUVA_FILE_ITEM& record) {
    HRESULT hr = entry.status;
    if (record.kind == 0) {
        // What CFileAccess takes for "no such file".
        if (hr == E_FILE_NOT_FOUND || hr == E_PATH_NOT_FOUND || (SUCCEEDED(hr) && entry.info.type == fs::EntryType::Folder))
            hr = E_FAIL;
    }
    if (FAILED(hr)) return hr;
    record.attributes = entry.attributes;
    if (record.kind == 0) {
        record.time = KVFILETIME::fromTicks(entry.info.lastWriteTime);
        record.size = entry.info.size;
    }
    return S_OK;
}

// One folder being read: its entries, the next one to take, where its records go, and the
// paths of its records up to their names (made once per folder).
struct Level {
    std::vector<fs::DirEntryInfo> entries;
    std::size_t next = 0;
    FileItemList* out = nullptr;
    _DUVA_FILE_ITEM* owner = nullptr;
    std::u16string path;
    SharedText fullPart, relativePart;
};

// The record of one entry of the level's folder: names, paths, kind and, for a run's listing,
// the details (whose failure goes to `read`; the record is made all the same). The folder's
// parts are shared by all its records, the name by the record's paths; `names` belongs to the
// calling thread. nullptr when there is no memory for it.
_DUVA_FILE_ITEM* newRecord(Level& level, const fs::DirEntryInfo& e, std::size_t baseLength, ListingKind kind,
                           TextArena& names, HRESULT& read) {
    std::unique_ptr<_DUVA_FILE_ITEM> item(new (std::nothrow) _DUVA_FILE_ITEM);
    if (!item) return nullptr;
    if (level.fullPart.empty()) {
        std::u16string full = level.path;
        if (full.empty() || full.back() != path::kSep) full += path::kSep;
        if (full.size() > baseLength) level.relativePart = SharedText(std::u16string_view(full).substr(baseLength));
        level.fullPart = SharedText(full);
    }
    item->name = names.make(e.name);
    item->fullPath = ItemPath(level.fullPart, item->name);
    item->relativePath = ItemPath(level.relativePart, item->name);
    item->kind = e.type == fs::EntryType::Folder ? 1 : 0;
    read = kind == ListingKind::ForARun ? fillDetails(e, *item) : S_OK;
    return item.release();
}

// A folder still to be listed, with everything below it.
struct Job {
    platform::UniqueFd fd;               // the folder, open for reading
    std::u16string path;
    FileItemList* out = nullptr;         // where its records go
    _DUVA_FILE_ITEM* owner = nullptr;    // its own record; nullptr for the root
    std::size_t depth = 0;               // below the root
};

// A failure and the record it belongs to (a folder that could not be listed, or an entry whose
// details could not be read); nullptr for the root.
using Failures = std::vector<std::pair<const _DUVA_FILE_ITEM*, HRESULT>>;

// Of the failures, the one a walk of `items` in list order (a folder before its children)
// meets first.
HRESULT firstInListOrder(const FileItemList& items, const Failures& failures) {
    std::unordered_map<const _DUVA_FILE_ITEM*, HRESULT> byRecord;
    for (const auto& [record, hr] : failures) {
        if (!record) return hr;
        byRecord.emplace(record, hr);
    }
    std::vector<std::pair<FileItemList::const_iterator, FileItemList::const_iterator>> pending{{items.begin(), items.end()}};
    while (!pending.empty()) {
        auto& [it, end] = pending.back();
        if (it == end) {
            pending.pop_back();
            continue;
        }
        const _DUVA_FILE_ITEM* record = *it++;
        if (!record) continue;
        if (auto found = byRecord.find(record); found != byRecord.end()) return found->second;
        if (!record->children.empty()) pending.emplace_back(record->children.begin(), record->children.end());
    }
    return failures.front().second;   // not reached: every failure's record is in the tree
}

class Walk {
public:
    Walk(const char16_t* method, ListingKind kind, fs::FileStoredBits fileBits, Leftovers leftovers,
         std::size_t baseLength, const std::atomic<std::int32_t>& cancel, std::size_t threads)
        : method_(method), kind_(kind), fileBits_(kind == ListingKind::ForARun ? fileBits : fs::FileStoredBits::Skip),
          tidy_(kind == ListingKind::ForARun && leftovers == Leftovers::Remove), baseLength_(baseLength),
          cancel_(cancel), maxThreads_(std::max<std::size_t>(threads, 1)) {}

    // Lists the root job's tree on this thread and as many others as help; returns when all
    // have stopped.
    HRESULT run(Job root, FileItemList& items) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(root));
        }
        work();
        for (std::thread& t : threads_) t.join();
        if (!listingFailures_.empty()) return LOG_FAILED(method_, firstInListOrder(items, listingFailures_));
        if (cancelled_.load()) return LOG_FAILED(method_, S_CANCELLED_LISTING);
        if (readFailures_.empty()) return S_OK;
        return LOG_FAILED(method_, firstInListOrder(items, readFailures_));
    }

private:
    // A thread's loop: jobs until none is left and none is running, or the walk stops.
    void work() {
        TextArena names;   // this thread's
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            while (queue_.empty() && running_ > 0 && !stop_.load()) {
                ++idle_;
                wake_.wait(lock);
                --idle_;
            }
            if (stop_.load()) queue_.clear();   // their descriptors close here
            if (queue_.empty()) {
                wake_.notify_all();
                return;
            }
            Job job = std::move(queue_.back());
            queue_.pop_back();
            queued_.store(queue_.size());
            ++running_;
            lock.unlock();
            try {
                walk(job, names);
            } catch (const std::bad_alloc&) {
                listingFailed(job.owner, E_OUTOFMEMORY, true);
            } catch (...) {
                listingFailed(job.owner, E_FAIL, true);
            }
            job = Job{};
            lock.lock();
            --running_;
        }
    }

    // A folder below the job's walk goes to another thread when the queue is short, opened
    // here as entering it would open it. False when this walk had better enter it itself.
    bool handOff(fs::FolderChain& chain, const std::string& name, _DUVA_FILE_ITEM* record, std::size_t depth) {
        if (maxThreads_ < 2 || queued_.load() >= maxThreads_) return false;
        Job job;
        if (int err = chain.openChild(name, job.fd)) {
            listingFailed(record, fs::resolveError(err));
            return true;
        }
        job.path = record->fullPath.str();
        job.out = &record->children;
        job.owner = record;
        job.depth = depth;
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_.load()) return true;   // dropped: the walk ends
        queue_.push_back(std::move(job));
        queued_.store(queue_.size());
        if (idle_ == 0 && threads_.size() + 1 < maxThreads_) {
            try {
                threads_.emplace_back([this] { work(); });
                return true;
            } catch (const std::system_error&) {
                // Fewer threads then; the queue is taken all the same.
            }
        }
        wake_.notify_one();
        return true;
    }

    // Lists the folder the chain is in as a new level; a tidying listing also removes the temp
    // files of ours that their writers left behind, each logged. False (noted) when it cannot
    // be listed.
    bool openLevel(fs::FolderChain& chain, std::u16string path, FileItemList& out, _DUVA_FILE_ITEM* owner,
                   std::vector<Level>& levels) {
        const int fd = chain.current();
        if (fd < 0) {
            listingFailed(owner, fs::resolveError(errno));
            return false;
        }
        Level level;
        level.out = &out;
        level.owner = owner;
        level.path = std::move(path);
        std::vector<std::string> temps;
        HRESULT hr = fs::listFolderInfo(fd, level.path, level.entries, tidy_ ? &temps : nullptr, fileBits_);
        if (FAILED(hr)) {
            listingFailed(owner, hr);
            return false;
        }
        if (!temps.empty()) {
            std::vector<std::string> removed;
            fs::removeStaleTemps(fd, temps.data(), temps.size(), &removed);
            for (const std::string& name : removed)
                LOG_WRN(method_, u"Removed a temp file of ours that its writer left: %s",
                        path::join(level.path, platform::fromUtf8(name)));
        }
        levels.push_back(std::move(level));
        return true;
    }

    // The job's folder and everything below it that is not handed off, depth first, without
    // recursion (trees may be thousands of levels deep).
    void walk(Job& job, TextArena& names) {
        fs::FolderChain chain(job.fd.get());
        std::vector<Level> levels;
        if (!openLevel(chain, std::move(job.path), *job.out, job.owner, levels)) return;
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.next == level.entries.size()) {
                levels.pop_back();
                chain.leave();
                continue;
            }
            if (stopping()) return;
            const fs::DirEntryInfo& e = level.entries[level.next++];
            const bool isFolder = e.type == fs::EntryType::Folder;
            const bool folderLink = isFolder && e.isLink;
            if (folderLink && kind_ == ListingKind::Plain) continue;
            HRESULT read = S_OK;
            level.out->push_back(nullptr);
            _DUVA_FILE_ITEM* record = newRecord(level, e, baseLength_, kind_, names, read);
            if (!record) {
                level.out->pop_back();
                listingFailed(level.owner, E_POINTER, true);
                return;
            }
            level.out->back() = record;
            if (FAILED(read)) readFailed(record, read);
            // A link to a folder is never entered: its record (a run's listing) has no children.
            if (!isFolder || folderLink) continue;
            const std::size_t depth = job.depth + chain.depth();
            if (depth >= fs::kMaxFolderDepth) {
                LOG_ERR(method_, u"Folders nest deeper than %d levels: %s", static_cast<int>(fs::kMaxFolderDepth),
                        record->fullPath.str());
                listingFailed(record, hresultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE));
                continue;
            }
            const std::string name = platform::toUtf8(e.name);
            if (handOff(chain, name, record, depth + 1)) continue;
            // Swapped for a link, or gone, since the folder was read: the listing cannot be whole.
            if (int err = chain.enter(name)) {
                listingFailed(record, fs::resolveError(err));
                continue;
            }
            if (!openLevel(chain, record->fullPath.str(), record->children, record, levels)) chain.leave();
        }
    }

    // True when the walk is to end: no memory somewhere, or a cancel (which is remembered).
    bool stopping() {
        if (stop_.load(std::memory_order_relaxed)) return true;
        if (cancel_.load() == 0) return false;
        cancelled_.store(true);
        stopAll();
        return true;
    }

    void stopAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
        wake_.notify_all();
    }

    // A folder that cannot be listed fails the listing. The rest is still walked, so that of
    // several such folders the first in list order gives the result, unless `stop` (no memory).
    void listingFailed(const _DUVA_FILE_ITEM* record, HRESULT hr, bool stop = false) {
        {
            std::lock_guard<std::mutex> lock(failureMutex_);
            listingFailures_.emplace_back(record, hr);
        }
        if (stop) stopAll();
    }

    void readFailed(const _DUVA_FILE_ITEM* record, HRESULT hr) {
        std::lock_guard<std::mutex> lock(failureMutex_);
        // The first one is logged as it is met, as the walk in one thread did.
        if (readFailures_.empty()) LOG_FAILED(method_, hr);
        readFailures_.emplace_back(record, hr);
    }

    const char16_t* method_;
    const ListingKind kind_;
    const fs::FileStoredBits fileBits_;   // a plain listing keeps no attributes
    const bool tidy_;                      // stale temp files of ours are removed
    const std::size_t baseLength_;
    const std::atomic<std::int32_t>& cancel_;
    const std::size_t maxThreads_;

    std::mutex mutex_;                       // guards the queue, the counts and the threads
    std::condition_variable wake_;
    std::vector<Job> queue_;
    std::atomic<std::size_t> queued_{0};     // the queue's length, for a look without the lock
    std::size_t running_ = 0;                // jobs being walked
    std::size_t idle_ = 0;                   // threads waiting for a job
    std::vector<std::thread> threads_;       // besides the calling one
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancelled_{false};

    std::mutex failureMutex_;
    Failures listingFailures_, readFailures_;
};

} // namespace

std::size_t listingThreads() {
    // Both folders of a task are listed at once: half the processors each, and a few are
    // enough to keep a disk's queue full.
    const std::size_t cpus = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cpus / 2, 1, 4);
}

HRESULT listTree(const char16_t* method, ListingKind kind, const std::u16string& root, const std::u16string& base,
                 FileItemList& items, const std::atomic<std::int32_t>& cancel, std::size_t threads,
                 fs::FileStoredBits fileBits, Leftovers leftovers) {
    std::u16string r = path::trimTrailing(root), b = path::trimTrailing(base);
    if (r.empty() || b.empty() || !path::isInside(r, b)) return LOG_FAILED(method, E_FAIL);
    const std::size_t baseLength = b == u"/" ? 1 : b.size() + 1;

    fs::RootFolder top;
    Job job;
    HRESULT hr = fs::RootFolder::open(r, top);
    if (hr == hresultFromWin32(win32::ERROR_DIRECTORY)) hr = E_PATH_NOT_FOUND;
    if (SUCCEEDED(hr)) hr = top.openFolder(u"", job.fd, true);
    RETURN_IF_FAILED(method, hr);
    job.path = std::move(r);
    job.out = &items;
    Walk walk(method, kind, fileBits, leftovers, baseLength, cancel, threads);
    return walk.run(std::move(job), items);
}

} // namespace dorvik
