#pragma once
// Many puts (request 8) in a row on one connection, client half. Each exchange is the one the
// wire gives, byte for byte; what changes is when the client waits. A body goes with its size
// without waiting for the server's answer to the size (a server answers the size with "ready",
// always), and the request of the next put goes with the body before it: the server reads it
// only once that put is done. So each file costs one round trip, not three. The first word of
// each put is still awaited before its size is sent, so a refused path leaves the connection
// in step, as a single put does. Each body goes as one state of its file, as a single put's
// does (NetworkHelper::transmitUnchanged): a small file that changed while it was read ahead is
// not put (left to its caller), a large one that changed ends the row and the connection. What
// the caller sends next (the row's stamps) may go with the last body too.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/NetworkHelper.h"
#include "platform/error/HResult.h"
#include "platform/fs/FileVersion.h"

struct PutJob {
    // Opens the local file to send; one that does not open is not put.
    NetworkHelper::SourceOpener open;
    std::u16string serverPath;
    // S_OK once the server said "done"; its refusal or failure; S_FALSE while not put (its file
    // did not open or changed while it was read, or the connection broke before its "done").
    HRESULT result = S_FALSE;
};

class PipelinedPuts {
public:
    // Called when the server refused a job's put in its first word, the connection in step (the
    // callback may make requests of its own on it); true asks for that put once more.
    using Refused = std::function<bool(const PutJob& job, HRESULT refusal)>;
    // The bytes that go with the last body (`last`: its job; the outcome of each job before it
    // is known): requests whose replies the caller reads after run().
    using AfterLast = std::function<std::vector<std::uint8_t>(std::size_t last)>;

    explicit PipelinedPuts(const WireEndpoint& on, Refused refused = {}, AfterLast afterLast = {})
        : on_(on), refused_(std::move(refused)), afterLast_(std::move(afterLast)) {}

    // Puts the jobs in order. 0, or the failure that left the connection out of step (`intact`
    // false then); the jobs after that one are not put.
    HRESULT run(std::vector<PutJob>& jobs, bool& intact);

private:
    // A job ready to go: its size, its request packet, and its body read already (a small
    // one) or its file open.
    struct Ready {
        std::size_t index;
        platform::UniqueFd file;
        platform::fs::FileVersion opened;
        std::vector<std::uint8_t> request;
        std::vector<std::uint8_t> body;
    };
    // The next job from `from` whose file opens and whose path fits a packet; index
    // jobs.size() when none.
    static Ready openNext(std::vector<PutJob>& jobs, std::size_t from);
    // The size, the body and `after` (one write for a small body).
    HRESULT sendBody(Ready& at, const std::vector<std::uint8_t>& after, const PutJob& job);

    const WireEndpoint& on_;
    Refused refused_;
    AfterLast afterLast_;
};
