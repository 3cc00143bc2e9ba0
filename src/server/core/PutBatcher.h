#pragma once
// Puts answered before they are in place, made durable in batches. A put's body is written to
// a temp file beside its target (PendingFile) and the client hears "done"; the file is renamed
// into place under its name only once its data is on the disk, and that is paid once for a
// batch: one flush of each file system the batch is on (syncfs; fdatasync of each file for a
// batch of one or two, so that a client that stamps each file at once pays no more than before),
// then the renames in the order the puts came. So a file under its name is always complete, and
// a crash leaves only temp files, which the next listing of their folder removes.
//
// "done" promises that the file is there; the promise is kept for everyone who looks: every
// request that could observe a file completes all pending batches before it is served
// (complete(), the dispatcher's job), and so does the end of a connection. A batch nobody asks
// for is completed after kMaxAge, or at once in the background when it holds many files (within
// the descriptors this process may open: each pending file holds its temp file open) or many
// bytes. A client that counts a copy as made only once a later request on the file succeeded
// (our client stamps each file with request 87) never counts a copy that a crash could lose.
//
// A batch whose flush fails puts none of its files in place, and a rename that fails leaves its
// file out; either failure is kept for the connection that put the file and given once to its
// next request on that path (takeFailure). A later put of the same path replaces a pending one
// and forgets a kept failure.
//
// Used by every connection thread at once.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/fs/PendingFile.h"
#include "server/core/PackageHandlerInterface.h"

class PutBatcher {
public:
    static constexpr std::chrono::milliseconds kMaxAge{1000};
    // A batch this large is made durable in the background while the next one fills.
    static constexpr std::size_t kBackgroundFiles = 1024;
    static constexpr std::uint64_t kMaxBytes = 64u << 20;

    // How a batch is made durable; tests replace them. Each gives 0 or an errno.
    struct Flush {
        std::function<int(int fd)> fileSystem;   // all of the file system that `fd` is on
        std::function<int(int fd)> file;         // the data of the one file
    };
    // `maxFiles` 0: as many as the descriptor limit allows.
    explicit PutBatcher(Flush flush = {}, std::size_t maxFiles = 0);
    ~PutBatcher();
    PutBatcher(const PutBatcher&) = delete;
    PutBatcher& operator=(const PutBatcher&) = delete;

    // Takes a written file (its last byte written, not committed) that is to replace the target
    // `key` (the resolved path) for connection `owner`.
    void add(ConnectionId owner, std::u16string key, platform::fs::PendingFile file, std::uint64_t bytes);
    // Completes every pending batch, and waits for one being completed; afterwards every put
    // answered before the call is in place or has failed.
    void complete();
    // The failure of a put of `key` by `owner` that is not given yet: given once, then
    // forgotten. S_OK when there is none.
    HRESULT takeFailure(ConnectionId owner, const std::u16string& key);
    // At the end of a connection: completes what is pending and forgets its failures.
    void endConnection(ConnectionId owner);
    std::size_t pending() const;

private:
    struct Entry {
        ConnectionId owner = 0;
        std::u16string key;
        platform::fs::PendingFile file;
        std::uint64_t bytes = 0;
    };
    using Batch = std::vector<Entry>;

    void run();
    // Flushes the batch and puts its files in place (outside the lock).
    void finish(Batch& batch);
    void fail(const Entry& entry, HRESULT hr);

    Flush flush_;
    std::size_t maxFiles_;
    mutable std::mutex mutex_;
    Batch filling_;
    std::unordered_map<std::u16string, std::size_t> index_;   // key -> place in filling_
    std::uint64_t fillingBytes_ = 0;
    std::chrono::steady_clock::time_point oldest_{};
    std::map<ConnectionId, std::unordered_map<std::u16string, HRESULT>> failures_;
    // One batch is finished at a time; complete() waits for it.
    std::mutex finishing_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool full_ = false;
    std::thread timer_;
};
