#pragma once
// Files on this PC and on sharing servers: a remote path ("\\host\/srv/share/...") goes to the
// server, every other path to a local CDorvik. Copies between the two move file bodies; their
// local ends are reached through the CDorvik, below the run's folders (setWorkFolders), as a
// local copy's are. A download is received into a temp file beside its target, given the
// source's time, and renamed into place only when complete (so never under its name without
// that time), then given the source's attributes. An upload's stamp goes with its body: the
// server puts the file in place only with it.
#include <memory>

#include "dataio/Dorvik.h"
#include "dataio/RestoreRoots.h"
#include "dataio/remote/P2PDataIO.h"
#include "dataio/remote/UploadsAhead.h"

class CP2PDorvik : public CP2PDataIO {
public:
    // Throws E_POINTER (as an HRESULT) without a connection manager, and the local data
    // access's own code when that cannot be made.
    explicit CP2PDorvik(CConnectionManager* manager, RestoreRoots roots = {});
    ~CP2PDorvik() override;
    CP2PDorvik(const CP2PDorvik&) = delete;
    CP2PDorvik& operator=(const CP2PDorvik&) = delete;

    // Between two folders of one server the server copies; between two servers nothing is
    // copied (E_FAIL). With `copyRename` a download whose target is taken takes the first free
    // numbered name (RemoteRoute.h). A download whose body is not the size the source item
    // was listed with is logged and kept.
    HRESULT copyItem(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, std::int32_t copyRename) override;
    // Uploads of small files go ahead in rows (UploadsAhead.h); downloads of small files are
    // received ahead, a batch made durable at a time (CDorvik::prepareReceived).
    void prepareCopies(const CopyPlan& copies) override;
    void dropPreparedCopies() override;
    HRESULT setWorkFolders(const std::vector<std::u16string>& folders) override;
    // A target on a server: its server puts it in place as it makes it durable.
    bool preparesInPlace(const _DUVA_SYNC_ITEM& target) const override;

private:
    // Downloads up to this size are received ahead (prepareCopies).
    static constexpr std::uint64_t kLargestReceivedAhead = 4u << 20;

    CDataIO& local() override { return *local_; }
    // The received file given the source's time and attributes; a size other than the listed
    // one is logged.
    HRESULT stampDownload(const _DUVA_SYNC_ITEM& source, const std::u16string& written);

    std::unique_ptr<CDorvik> local_;
    std::unique_ptr<UploadsAhead> uploads_;
};
