#pragma once
// Puts answered before they are in place, made durable in batches. A put's body is written to
// a temp file beside its target (PendingFile) and the client hears "done"; the file is renamed
// into place under its name only once its data is on the disk, and that is paid once for a
// batch: one flush of each file system the batch is on (syncfs; fdatasync of each file for a
// batch of one or two, so that a client that stamps each file at once pays no more than before),
// then the renames in the order the puts came. So a file under its name is always complete, and
// a crash leaves only temp files, which the next listing of their folder removes.
//
// A client that stamps what it puts (request 87 with the source's time and attributes) sends
// the stamps behind its puts, and such a put waits for its stamp: made durable with its batch,
// it takes its name only together with its time (stamp), so nobody ever finds it there with the
// moment it was written as its time. One that its client names in another request first is put
// in place as it is (release); one whose connection ends unstamped is removed, and its client,
// which counts a copy as made only once its stamp succeeded, makes it again.
//
// "done" otherwise promises that the file is there; the promise is kept for everyone who
// looks: every request that could observe a file completes all pending batches before it is
// served (complete(), the dispatcher's job), and so does the end of a connection. A batch nobody
// asks for is completed after kMaxAge, or at once in the background when it holds many files
// (within the descriptors this process may open: each pending file holds its temp file open)
// or many bytes.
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
#include <optional>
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
    // Files one connection may hold for their stamps: twice the largest row a client puts ahead
    // (each holds descriptors, and a client that never stamps must not take them all).
    static constexpr std::size_t kWaitingPerConnection = 2048;

    // How a batch is made durable; tests replace them. Each gives 0 or an errno.
    struct Flush {
        std::function<int(int fd)> fileSystem;   // all of the file system that `fd` is on
        std::function<int(int fd)> file;         // the data of the one file
    };
    // `maxFiles` 0: as many as the descriptor limit allows (raised to the hard limit first: the
    // files that wait for their stamps hold their descriptors too, a client's row of them).
    // A file that would pass `maxWaiting` of its connection's files held for their stamps is
    // removed instead, and its stamp fails (0x80070004).
    explicit PutBatcher(Flush flush = {}, std::size_t maxFiles = 0,
                        std::size_t maxWaiting = kWaitingPerConnection);
    ~PutBatcher();
    PutBatcher(const PutBatcher&) = delete;
    PutBatcher& operator=(const PutBatcher&) = delete;

    // What a put's file takes with its name: request 87's time and attribute bits.
    struct Stamp {
        std::uint64_t ticks = 0;
        std::uint32_t attributes = 0;
    };

    // Takes a written file (its last byte written, not committed) that is to replace the target
    // `key` (the resolved path) for connection `owner`; with `awaitsStamp` it takes its name
    // only with its stamp.
    void add(ConnectionId owner, std::u16string key, platform::fs::PendingFile file, std::uint64_t bytes,
             bool awaitsStamp = false);
    // Puts the file of `owner` that waits for its stamp at `key` in place with `stamp`, after its
    // batch's flush: S_OK, or the failure of the flush or of the commit (the file then gone).
    // S_FALSE when no file of `owner` waits there: the stamp is for what is in place.
    HRESULT stamp(ConnectionId owner, const std::u16string& key, const Stamp& stamp);
    // Another request of `owner` names `key`: a file of its own waiting there for its stamp is
    // put in place as it is (a failure kept for takeFailure).
    void release(ConnectionId owner, const std::u16string& key);
    // Completes every pending batch, and waits for one being completed; afterwards every put
    // answered before the call is in place or has failed.
    void complete();
    // The failure of a put of `key` by `owner` that is not given yet: given once, then
    // forgotten. S_OK when there is none.
    HRESULT takeFailure(ConnectionId owner, const std::u16string& key);
    // At the end of a connection: removes its files that wait for their stamps, completes what
    // is pending and forgets its failures.
    void endConnection(ConnectionId owner);
    // Files not yet flushed; flushed files that wait for their stamps.
    std::size_t pending() const;
    std::size_t waiting() const;

private:
    struct Entry {
        ConnectionId owner = 0;
        std::u16string key;
        platform::fs::PendingFile file;
        std::uint64_t bytes = 0;
        bool awaitsStamp = false;
        std::optional<Stamp> stamp;
        std::uint32_t umask = 077;   // read for its batch, for the commit that waits
    };
    using Batch = std::vector<Entry>;

    void run();
    // complete() with `finishing_` held.
    void completeFinishing();
    // The file of `owner` at `key` that waits for its stamp, given `stamp` (none: it goes as it
    // is): one not flushed yet goes in place with its batch now (`entry` left empty), a waiting
    // one is taken out into `entry`. False when there is none.
    bool takeWaiting(ConnectionId owner, const std::u16string& key, const std::optional<Stamp>& stamp, Entry& entry);
    // Flushes the batch and puts its files in place (outside the lock), but those that wait
    // for their stamps, which it keeps.
    void finish(Batch& batch);
    // Keeps a durable file for its stamp (under the lock).
    void keep(Entry& entry);
    // Takes the waiting file at `it` out of waiting_ (under the lock).
    Entry unwait(std::unordered_map<std::u16string, Entry>::iterator it);
    // Puts a durable file in place (with its stamp when it has one); a failure removes it.
    static HRESULT place(Entry& entry);
    void fail(const Entry& entry, HRESULT hr);

    Flush flush_;
    std::size_t maxFiles_;
    std::size_t maxWaiting_;
    mutable std::mutex mutex_;
    Batch filling_;
    std::unordered_map<std::u16string, std::size_t> index_;   // key -> place in filling_
    std::unordered_map<std::u16string, Entry> waiting_;       // key -> durable, for its stamp
    std::map<ConnectionId, std::size_t> waitingOf_;           // how many of waiting_ are whose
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
