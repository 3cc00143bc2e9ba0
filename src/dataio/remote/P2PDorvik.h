#pragma once
// Files on this PC and on sharing servers: a remote path ("\\host\/srv/share/...") goes to the
// server, every other path to a local CDorvik. Copies between the two move file bodies; their
// local ends are reached through the CDorvik, below the run's folders (setWorkFolders), as a
// local copy's are. A download is received into a temp file beside its target and renamed
// into place only when complete, then stamped with the source's time and attributes.
#include <memory>

#include "dataio/Dorvik.h"
#include "dataio/RestoreRoots.h"
#include "dataio/remote/P2PDataIO.h"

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

private:
    CDataIO& local() override { return *local_; }

    std::unique_ptr<CDorvik> local_;
};
