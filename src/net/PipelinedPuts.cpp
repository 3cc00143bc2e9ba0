#include "net/PipelinedPuts.h"

#include "common/log/DebugLog.h"
#include "wire/PackageTypes.h"

PipelinedPuts::Ready PipelinedPuts::openNext(std::vector<PutJob>& jobs, std::size_t from) {
    for (std::size_t i = from; i < jobs.size(); ++i) {
        Ready ready{i, {}, {}, {}, {}};
        if (FAILED(jobs[i].open(ready.file)) || platform::fs::versionOf(ready.file.get(), ready.opened) != 0 ||
            ready.opened.size > NetworkHelper::kMaxFileSize)
            continue;
        ready.request = NetworkHelper::pathPacket(PKG_PUT_FILE_REQUEST, jobs[i].serverPath);
        if (ready.request.empty()) continue;
        // A small body is read now, while the server is busy with the put before it, and sent
        // only as the state its file had when it was opened.
        if (ready.opened.size <= NetworkHelper::kSmallBodyBytes &&
            NetworkHelper::appendBody(ready.file.get(), ready.opened.size, ready.body)) {
            if (!NetworkHelper::keptVersion(ready.file.get(), ready.opened, NetworkHelper::reopenedBy(jobs[i].open)))
                continue;
            ready.file.reset();
        }
        // Else (large, or cut short meanwhile) its size goes, then what is there, checked as
        // it is sent.
        return ready;
    }
    return Ready{jobs.size(), {}, {}, {}, {}};
}

HRESULT PipelinedPuts::sendBody(Ready& at, const std::vector<std::uint8_t>& after, const PutJob& job) {
    if (at.file.valid())
        return NetworkHelper::sendSizeAndBody(on_, at.file.get(), at.opened, NetworkHelper::reopenedBy(job.open), after);
    std::vector<std::uint8_t>& out = at.body;
    std::uint8_t size[5];
    for (int i = 0; i < 5; ++i) size[i] = static_cast<std::uint8_t>(at.opened.size >> (8 * i));
    out.insert(out.begin(), size, size + 5);
    out.insert(out.end(), after.begin(), after.end());
    return NetworkHelper::sendBuffer(on_, out.data(), out.size());
}

HRESULT PipelinedPuts::run(std::vector<PutJob>& jobs, bool& intact) {
    constexpr const char16_t* kMethod = u" (PipelinedPuts::run)";
    intact = true;
    Ready at = openNext(jobs, 0);
    bool asked = false;   // the request of `at` went with the body before it
    bool again = false;   // `at` was refused once and is asked again
    while (at.index < jobs.size()) {
        PutJob& job = jobs[at.index];
        intact = false;
        if (!asked) RETURN_IF_FAILED(kMethod, NetworkHelper::sendBuffer(on_, at.request.data(), at.request.size()));
        // The next file is made ready while the server answers.
        Ready next = openNext(jobs, at.index + 1);
        std::int32_t first = 0;
        RETURN_IF_FAILED(kMethod, NetworkHelper::recvInt32(on_, first));
        if (first < 0) {
            // Refused in the first word: the server waits for the next request.
            intact = true;
            job.result = static_cast<HRESULT>(first);
            asked = false;
            if (!again && refused_ && refused_(job, job.result)) {
                again = true;
                continue;
            }
            again = false;
            at = std::move(next);
            continue;
        }
        again = false;
        if (first != RAW_ACK_READY) return LOG_FAILED(kMethod, E_FAIL);
        const bool endOfRow = next.index >= jobs.size();
        RETURN_IF_FAILED(kMethod, sendBody(at, endOfRow && afterLast_ ? afterLast_(at.index) : next.request, job));
        RETURN_IF_FAILED(kMethod, NetworkHelper::recvAck(on_, RAW_ACK_READY));
        std::int32_t last = 0;
        RETURN_IF_FAILED(kMethod, NetworkHelper::recvInt32(on_, last));
        if (last != RAW_ACK_DONE) {
            // The server could not take the body and ends the connection.
            job.result = last < 0 ? static_cast<HRESULT>(last) : E_FAIL;
            return LOG_FAILED(kMethod, job.result);
        }
        job.result = S_OK;
        intact = endOfRow;
        asked = !intact;
        at = std::move(next);
    }
    return S_OK;
}
