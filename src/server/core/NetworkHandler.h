#pragma once
// The answers the request handlers need from the server's side: the shared folders, whether
// mail is shared, and whether a client that sent its handshake may connect.
//
// A connection request: a client whose GUID is in the trusted hosts is accepted as that entry,
// under the entry's names whatever names it declares (only the server's user changes them);
// any other one is put to the prompt, outside every lock, at most one question per peer address
// and a few in all at a time (any other is denied at once); a question withdrawn is a denial.
// Accepted with trust, it joins the trusted hosts, or gives its GUID to the entries of its names.
// Each load, change and save of Config.dvu runs as one unit under the configuration's lock, so
// concurrent requests never lose each other's change; a denial writes nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>

#include "server/core/BalloonNotifier.h"
#include "server/core/ConfigMgr.h"
#include "server/core/ConnectPrompt.h"
#include "server/core/HeadlessPrompt.h"
#include "server/core/NCallBack.h"

class CNetworkHandler : public INCallBack {
public:
    // Without a prompt the headless one (denies); without a notifier the log's balloon line.
    explicit CNetworkHandler(CConfigMgr* config, IConnectPrompt* prompt = nullptr, IBalloonNotifier* balloon = nullptr);

    // Questions open at once; a client asked about beyond them is denied at once.
    static constexpr std::size_t kOpenQuestions = 4;

    int onConnectRequest(const _DUVA_HOST_ITEM& host, ConnectQuestion& question) override;
    // With a question nobody withdraws.
    int onConnectRequest(const _DUVA_HOST_ITEM& host);
    // The configured folders in stored order (none when Config.dvu cannot be read). 0.
    HRESULT getShareFolders(std::list<std::u16string>& folders) override;
    // Mail installed, the configuration readable and its share-mail flag set.
    std::int32_t isShareMail() override;
    void cancelConnectRequests() override;

    // What the user's trust of `host` changes: every trusted host with the item's GUID whose
    // names differ takes the item's names, unless a host of another GUID holds them; when no
    // host has the item's GUID, every host with the item's names takes its GUID. 1 when the
    // record changed. The IP is never compared or changed.
    static int updateTrustedHost(_DUVA_SERVER_CONFIG& config, const _DUVA_HOST_ITEM& host);
    bool getTrustedHost(const GUID& guid, _DUVA_HOST_ITEM& host) override;

    // Told after a request's save of Config.dvu, on the connection's thread, with its result
    // and the record, under the configuration lock: it must not wait for anything (the windows
    // post a failure notice and the refill of an open Options dialog to their thread).
    using SaveListener = std::function<void(HRESULT result, const _DUVA_SERVER_CONFIG& saved)>;
    void setSaveListener(SaveListener listener) { saveListener_ = std::move(listener); }

    // Whether the mail service is there (CMevro::beOutlookInstalled unless set).
    void setMailInstalled(std::function<bool()> installed) { mailInstalled_ = std::move(installed); }

private:
    // The record as Config.dvu holds it, or the default record when it cannot be read.
    _DUVA_SERVER_CONFIG loadOrDefault();
    HRESULT save(const _DUVA_SERVER_CONFIG& config);
    // Reserves the one question of a peer address; false while another is pending, while
    // kOpenQuestions are, or once the server stops.
    bool beginQuestion(const std::u16string& ip);
    void endQuestion(const std::u16string& ip);

    CConfigMgr* config_;
    CHeadlessPrompt headless_;
    CLogBalloonNotifier logBalloon_;
    IConnectPrompt* prompt_;
    IBalloonNotifier* balloon_;
    std::function<bool()> mailInstalled_;
    SaveListener saveListener_;
    std::mutex questionsMutex_;
    std::set<std::u16string> pending_;   // peer addresses with a question open
    bool closing_ = false;               // under questionsMutex_
};
