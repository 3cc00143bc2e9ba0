#pragma once
// A run's uploads of small files made ahead of their turn, many at once. A row of planned
// uploads (up to the next planned copy that is not such an upload, within a row's size) is put
// in one go (PipelinedPuts.h), and each file is stamped with its source's time and attributes
// (request 87), the first stamps with the last body and the rest sent ahead of their replies
// (CConnectionManager::putFilesStamped). The server makes a batch of puts durable together and
// puts each file in place only with its stamp: so a copy counts as made only once the stamp of
// its file succeeded, which is only once its file is complete on the server's disk under its
// name with its time. The engine is answered from what came back, in its turn.
//
// The rows go on a thread of their own, on the run's one connection (their requests take turns
// with the engine's): when the engine takes the first answer of a row, the next row is already
// on its way, so that the wire, the server and the engine's own work on each copy run side by
// side. A copy that is not made ahead (a large file, a download) is a barrier: no row passes it
// before its turn, so nothing planned after it is in place before it. The sources are read
// through a file access of this class's own, below the same work folders.
//
// Only copies whose target did not exist are planned (the engine saves a target before it is
// overwritten, and that must see the old file), and a copy goes ahead only when its source is
// still as it was listed: else, as every copy not made ahead, it is made in its turn. A stop
// during a row (it ends the connection) leaves each of the row's files complete and stamped on
// the server, or not there: the next run finds the first equal to their sources and copies the
// others. A row that the connection's end cut short (in its puts or before a stamp was
// answered) confirms nothing it did not stamp: the server removes those files, and they are
// made in their turn, on the connection made again.
//
// After the connection was made again, a file goes ahead only while nothing is at its target
// (another client may have made one meanwhile, ListingCheck.h); otherwise it is made in its
// turn, which fails it so. The files of a row cut short are known to the check as possibly put.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/records/SyncItem.h"
#include "dataio/DataIO.h"
#include "dataio/remote/ListingCheck.h"
#include "platform/error/HResult.h"

class CConnectionManager;
class CDorvik;

class UploadsAhead {
public:
    // Files up to this size go ahead; a row holds at most so many files and bytes.
    static constexpr std::uint64_t kLargestFile = 4u << 20;
    static constexpr std::size_t kRowFiles = 1024;
    static constexpr std::uint64_t kRowBytes = 16u << 20;

    UploadsAhead(CConnectionManager& manager, ListingCheck& listing);
    ~UploadsAhead();
    UploadsAhead(const UploadsAhead&) = delete;
    UploadsAhead& operator=(const UploadsAhead&) = delete;

    // The run's folders on this PC, below which the sources are read.
    HRESULT setWorkFolders(const std::vector<std::u16string>& folders);
    // The planned copies, in the order they will be asked for.
    void plan(const CDataIO::CopyPlan& copies);
    // The outcome of the copy when it was made ahead (waiting for its row); S_FALSE when it is
    // the caller's to make.
    HRESULT take(const _DUVA_SYNC_ITEM& target);
    // Waits for a row on its way and forgets everything planned and not asked for.
    void drop();

private:
    struct Planned {
        bool ahead = false;            // an upload that may go ahead; else a copy made in its turn
        std::u16string target;         // the target's full path (the key)
        std::u16string source;         // the local file
        std::u16string serverPath;
        KVFILETIME time{};
        std::uint64_t size = 0;
        _DUVA_SYNC_ITEM stamp;         // request 87's item: the path on the server, the source's time and bits
        ListingCheck::Listed listed;   // the target as the run listed it
    };
    using Lock = std::unique_lock<std::mutex>;

    // Takes the front of the queue off.
    Planned pop();
    // Starts the row at the front of the queue, when one is there and none is on its way.
    void startRow();
    // Puts and stamps a row (on the worker's thread).
    void sendRow(std::vector<Planned>& row);
    void work();
    // Waits until no row is on its way.
    void settle(Lock& lock);

    CConnectionManager& manager_;
    ListingCheck& listing_;
    std::unique_ptr<CDorvik> reader_;   // the sources, read on the worker's thread
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Planned> queue_;
    std::unordered_map<std::u16string, std::size_t> queued_;   // target -> times in the queue
    std::unordered_map<std::u16string, HRESULT> done_;        // target -> outcome
    std::unordered_set<std::u16string> inFlight_;             // targets of the row on its way
    std::vector<Planned> row_;                                 // handed to the worker
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};
