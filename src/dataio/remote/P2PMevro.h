#pragma once
// Mail on this PC and on sharing servers: a remote path ("\\host\Personal Folders\Inbox") goes
// to the server through the engine's connection manager, every other path to a local CMevro.
// Messages cross as message files: each copy uses a transfer file of its own in the client's
// settings folder, removed afterwards, so two processes never import each other's message.
#include <memory>
#include <string>

#include "dataio/Mevro.h"
#include "dataio/RestoreRoots.h"
#include "dataio/remote/P2PDataIO.h"


class CP2PMevro : public CP2PDataIO {
public:
    // Throws E_POINTER (as an HRESULT) without a connection manager, and the local mail's own
    // code when it cannot be used.
    explicit CP2PMevro(CConnectionManager* manager, RestoreRoots roots = {});
    ~CP2PMevro() override;
    CP2PMevro(const CP2PMevro&) = delete;
    CP2PMevro& operator=(const CP2PMevro&) = delete;

    // A message from a store is exported and imported; a saved message file (a restore) is
    // imported. Towards a server, the message goes into the transfer folder that the last
    // check of a remote mail folder named. The new message's entry id goes into the target.
    HRESULT copyItem(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, std::int32_t copyRename) override;
    char16_t pathSeparator() const override { return u'\\'; }

private:
    CDataIO& local() override { return *local_; }
    HRESULT _upload(const _DUVA_SYNC_ITEM& source, _DUVA_SYNC_ITEM& target, const std::u16string& host,
                    const std::u16string& rest, const std::u16string& transferFile);

    std::unique_ptr<CMevro> local_;
};
