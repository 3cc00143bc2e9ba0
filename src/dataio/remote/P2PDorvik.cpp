#include "dataio/remote/P2PDorvik.h"

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "dataio/RemotePath.h"
#include "dataio/remote/RemoteRoute.h"
#include "net/ConnectionManager.h"
#include "net/NetworkHelper.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/PendingFile.h"
#include "platform/path/Path.h"

namespace {

// Numbered names stop somewhere, as the local keep-both copy does.
constexpr unsigned kMaxNumberedName = 999999;

} // namespace

CP2PDorvik::CP2PDorvik(CConnectionManager* manager, RestoreRoots roots)
    : CP2PDataIO(manager, WIRE_DATA_FILES, u"CP2PDorvik") {
    constexpr const char16_t* kMethod = u" (CP2PDorvik::CP2PDorvik)";
    try {
        local_ = std::make_unique<CDorvik>(std::move(roots));
    } catch (HRESULT hr) {
        throw LOG_FAILED(kMethod, hr);
    }
    uploads_ = std::make_unique<UploadsAhead>(*manager_, *listing_);
}

CP2PDorvik::~CP2PDorvik() = default;

void CP2PDorvik::prepareCopies(const CopyPlan& copies) {
    try {
        uploads_->plan(copies);
    } catch (const std::bad_alloc&) {
        uploads_->drop();
    }
    // Small downloads are received ahead, on the run's one connection, into the staging folder
    // of their target's root, and made durable a batch at a time; each is put in place in its
    // turn. One whose body is not the size it was listed with is received in its turn instead
    // (a larger one is not even written ahead).
    try {
        std::vector<CDorvik::Received> files;
        for (const auto& [source, target] : copies) {
            std::u16string host, rest;
            if (source->kind != 0 || source->size > kLargestReceivedAhead ||
                !remote_route::split(source->fullPath.str(), host, rest) || isRemotePath(target->fullPath))
                continue;
            // The staged file has the source's time before its flush, so it is never under its
            // name without it. One that changed since it was listed is left to its turn, which
            // fails it.
            files.push_back({target->fullPath.str(), [this, rest, listed = ListingCheck::Listed::of(*source)](int out) {
                                 auto held = manager_->hold();
                                 std::uint64_t size = 0;
                                 return SUCCEEDED(asListed(listed)) &&
                                        SUCCEEDED(manager_->getFileBody(rest, out, listed.size, size)) &&
                                        size == listed.size &&
                                        SUCCEEDED(platform::fs::setLastWriteTimeOf(out, listed.time.ticks()));
                             }});
        }
        if (!files.empty()) local_->prepareReceived(std::move(files));
    } catch (const std::bad_alloc&) {
        local_->dropPreparedCopies();
    }
}

void CP2PDorvik::dropPreparedCopies() {
    uploads_->drop();
    local_->dropPreparedCopies();
}

HRESULT CP2PDorvik::setWorkFolders(const std::vector<std::u16string>& folders) {
    HRESULT hr = CP2PDataIO::setWorkFolders(folders);
    uploads_->setWorkFolders(localOnes(folders));
    return hr;
}

bool CP2PDorvik::preparesInPlace(const _DUVA_SYNC_ITEM& target) const {
    return remote_path::isRemote(target.fullPath.str());
}

HRESULT CP2PDorvik::stampDownload(const _DUVA_SYNC_ITEM& source, const std::u16string& written) {
    constexpr const char16_t* kMethod = u" (CP2PDorvik::copyItem)";
    std::uint64_t received = 0;
    RETURN_IF_FAILED(kMethod, local_->stampReceived(written, source.time, source.attributes, received));
    // The file changed on the server since it was listed: what arrived is kept, as the
    // transfer took it, and the next run compares it again.
    if (received != source.size)
        LOG_WRN(kMethod, u"%s arrived with %llu bytes, listed with %llu", written, received, source.size);
    return S_OK;
}

HRESULT CP2PDorvik::copyItem(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, std::int32_t copyRename) {
    constexpr const char16_t* kMethod = u" (CP2PDorvik::copyItem)";
    const bool fromServer = isRemotePath(source.fullPath), toServer = isRemotePath(target.fullPath);
    if (!fromServer && !toServer) return local_->copyItem(source, target, copyRename);

    std::u16string sourceHost, sourceRest, targetHost, targetRest;
    if (fromServer) RETURN_IF_FAILED(kMethod, splitRemote(source.fullPath, sourceHost, sourceRest));
    if (toServer) RETURN_IF_FAILED(kMethod, splitRemote(target.fullPath, targetHost, targetRest));

    if (fromServer && toServer) {
        if (sourceHost != targetHost) return E_FAIL;
        auto held = manager_->hold();
        RETURN_IF_FAILED(kMethod, asListed(source));
        RETURN_IF_FAILED(kMethod, asListed(target));
        RETURN_IF_FAILED(kMethod, manager_->copyItem(remote_route::onServer(source, sourceRest),
                                                     remote_route::onServer(target, targetRest)));
        return S_OK;
    }

    if (fromServer) {
        // Received below the run's folders, as a local copy is written: the folder is found
        // (or refused) before anything is asked of the server, and held until the file is in.
        const std::u16string wanted = target.fullPath.str();
        std::u16string written;
        // Received ahead, only its rename left.
        const auto nextName = [name = platform::path::name(wanted)](unsigned n) {
            return n > kMaxNumberedName ? std::u16string() : remote_route::numberedName(name, n);
        };
        platform::fs::CopyOptions placing;
        if (copyRename) {
            placing.replace = false;
            placing.nextName = nextName;
        }
        HRESULT early = local_->takeReceived(wanted, placing, written);
        if (FAILED(early)) return LOG_FAILED(kMethod, early);
        if (early == S_OK) return stampDownload(source, written);
        platform::UniqueFd folder;
        std::u16string name;
        RETURN_IF_FAILED(kMethod, local_->openReceiving(wanted, folder, name));
        platform::fs::CommitOptions commit;
        if (copyRename) {
            commit.replace = false;
            commit.nextName = nextName;
        }
        // Never under its name without the source's time.
        commit.lastWriteTime = source.time.ticks();
        // A folder, a read-only file or a special file in the way is refused before anything
        // is asked of the server, let alone received.
        if (commit.replace) RETURN_IF_FAILED(kMethod, platform::fs::checkReplaceableAt(folder.get(), name));
        std::u16string taken;
        HRESULT checked = S_OK;
        const auto get = [&] {
            checked = asListed(source);
            if (FAILED(checked)) return checked;
            // The wire carries no permissions: a replaced file keeps its own, a new one is open
            // to no more people than its folder.
            return manager_->getFileInto(
                [&](platform::fs::PendingFile& file) { return file.createInheritingAt(folder.get(), name, commit.replace); },
                sourceRest, commit, &taken);
        };
        auto held = manager_->hold();
        HRESULT hr = get();
        // The server ended the connection in the middle (its file changed while it was sent,
        // say): one more try, on a connection made again. A file that is no longer as listed
        // then fails as the first try did.
        if (hr == E_NET_CLOSED && SUCCEEDED(checked)) {
            hr = get();
            if (FAILED(checked)) hr = E_NET_CLOSED;
        }
        held.unlock();
        RETURN_IF_FAILED(kMethod, hr);
        return stampDownload(source, platform::path::join(platform::path::parent(wanted), taken));
    }

    // Made ahead with its row, or now.
    if (HRESULT ahead = uploads_->take(target); ahead != S_FALSE) return FAILED(ahead) ? LOG_FAILED(kMethod, ahead) : S_OK;
    // The new file takes the source's time and attributes, as a download and a local copy do,
    // and the server gives them to it before its name (the stamp goes with the body). An
    // overwritten target's own time would leave it older than its source, to be copied again
    // by every run.
    _DUVA_SYNC_ITEM stamped = remote_route::onServer(target, targetRest);
    stamped.time = source.time;
    stamped.attributes = source.attributes;
    HRESULT checked = S_OK;
    const auto put = [&] {
        checked = asListed(target);
        if (FAILED(checked)) return checked;
        return manager_->putFileStamped(
            [&](platform::UniqueFd& file) { return local_->openToSend(source.fullPath, file); }, targetRest, stamped);
    };
    // The put and its stamp on one connection, the target checked on it first.
    auto held = manager_->hold();
    // A source written while it was sent is not put in place: read once more, on a connection
    // made again (the first one ended to drop the body).
    HRESULT hr = put();
    if (hr == NetworkHelper::sourceChanged() && SUCCEEDED(checked)) hr = put();
    if (hr == NetworkHelper::sourceChanged() && SUCCEEDED(checked))
        LOG_ERR(kMethod, u"Changed while it was copied, twice: %s", source.fullPath);
    RETURN_IF_FAILED(kMethod, hr);
    return S_OK;
}
