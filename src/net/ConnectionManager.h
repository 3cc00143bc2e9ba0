#pragma once
// The client's side of the wire: one connection to one sharing server, the handshake that
// names this client, and one function per request of the catalogue. Each function packs the
// request, sends it, reads exactly one reply and unpacks it; it returns the transport failure,
// the code of the server's error report, or 0.
//
// Each manager has a connection of its own, so the engine's runs and a dialog that browses a
// server never end each other's. After a transport failure, or a reply that is not the one
// the request expects (its code, or 67 with a failure, and at least its fixed fields), the
// connection is closed and the request fails at once; after an error report it stays open. A
// connection whose handshake was accepted is made again before the next request, or when
// resumeIfLost asks (resumed: connect, handshake, and the shared-folder locks it held taken
// again), in up to kResumeTries tries with a pause before each but the first; when they all
// fail, every request fails at once with the failure that ended the connection (lostCause)
// until the next connect. Without an accepted handshake, or after a
// disconnect, every request fails until the next connect. Requests of one manager run one at
// a time, from whichever thread (a second waits for the first, a resume included);
// disconnect() may come from any thread and makes a running request (or a resume) fail at
// once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Guid.h"
#include "common/records/BackupInfo.h"
#include "common/records/FolderItem.h"
#include "common/records/SyncItem.h"
#include "net/ClientSideSocket.h"
#include "net/ConnectionSeams.h"
#include "net/PipelinedPuts.h"
#include "net/ReplyBound.h"
#include "net/ResumableSession.h"
#include "platform/error/HResult.h"
#include "platform/fs/PendingFile.h"
#include "wire/Package.h"

class CDataPacker;
class CPayloadReader;
struct WireEndpoint;

// The data types of the request functions: they choose the file or the mail code of a pair.
constexpr std::int32_t WIRE_DATA_FILES = 1;
constexpr std::int32_t WIRE_DATA_MAIL = 2;

class CConnectionManager {
public:
    explicit CConnectionManager(ConnectionSeams seams = {});
    ~CConnectionManager();
    CConnectionManager(const CConnectionManager&) = delete;
    CConnectionManager& operator=(const CConnectionManager&) = delete;

    // Connects to the host: a dotted address when `isIP`, else a name that is looked up whole
    // (when the name service does not know it, one round of discovery may).
    HRESULT connectToServer(std::u16string host, std::uint16_t port, std::int32_t isIP);
    void disconnect();
    static constexpr int kResumeTries = 3;
    // The failure that ended the connection once it could not be made again; S_OK otherwise.
    HRESULT lostCause() const { return session_.givenUpCause(); }
    // Makes a connection that a failure ended again now, where the session allows; then
    // lostCause().
    HRESULT resumeIfLost();
    // How many connections this manager has made: each connect, and each one made again.
    std::uint64_t connections() const { return connections_.load(); }
    // Keeps the requests of other threads waiting while the caller makes several of its own
    // (this thread's go on): until it is let go, nothing another thread asks can end the
    // connection or make it again. disconnect() still ends it.
    std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock<std::recursive_mutex>(exchange_); }
    bool isConnected() const { return socket_.isOpen(); }
    // Names this client (computer, user, identity) and reads the server's answer (1 accepted,
    // 0 refused) within the handshake's slices.
    HRESULT handshakeToServer(std::int32_t& accepted);

    // The identity file: the tag "DVUGUID" and the GUID. save makes a new GUID and writes the
    // file (0600, through a temp file); load reads it, and replaces a file with another tag or
    // one cut short by a new identity.
    HRESULT saveHostGuid(const std::u16string& path, GUID& guid);
    HRESULT loadHostGuid(const std::u16string& path, GUID& guid);

    // The names this manager gives the server for this PC and its user.
    HRESULT getLocalNames(LocalNames& names) const;

    HRESULT sendToServer(const std::uint8_t* payload, std::uint8_t type, std::uint32_t length);
    // Any reply, within the list budget.
    HRESULT recvFromServer(std::int32_t limit, HRESULT& serverResult, _PACKAGE& package);

    // Files: 18 for an empty path (the shared folders), else 20; mail: 38.
    HRESULT getSubFolders(std::int32_t dataType, std::u16string path, FolderItemList& folders);
    // The reply and the items made from it stay within the list budget (ConnectionSeams).
    HRESULT getItemList(std::u16string path, SyncItemList& items, std::int32_t dataType);
    HRESULT deleteItem(const _DUVA_SYNC_ITEM& item, std::int32_t dataType);
    HRESULT backupItem(const _DUVA_SYNC_ITEM& item, const std::u16string& restorePointName, std::int32_t dataType,
                       _DUVA_BACKUP_INFO& info);
    HRESULT exportServerEmail(const _DUVA_SYNC_ITEM& item, std::u16string& messageFile);
    HRESULT importServerEmail(const std::u16string& messageFile, const _DUVA_SYNC_ITEM& item, std::u16string& entryId);
    HRESULT createFolder(const _DUVA_SYNC_ITEM& item, std::int32_t dataType);
    HRESULT deleteFolder(const _DUVA_SYNC_ITEM& item, std::int32_t dataType);
    // Mail: the server's transfer folder for message files comes with the answer.
    HRESULT checkFolderExist(std::u16string path, std::int32_t& exists, std::int32_t dataType,
                             std::u16string& transferFolder);
    HRESULT copyItem(const _DUVA_SYNC_ITEM& source, const _DUVA_SYNC_ITEM& target);
    HRESULT setFileLastWriteTime(const _DUVA_SYNC_ITEM& item);
    HRESULT lockShareFolder(const std::u16string& path, std::int32_t dataType);
    HRESULT unlockShareFolder(const std::u16string& path, std::int32_t dataType);
    // Under the restore-size lock that the restore points of this user take too.
    HRESULT addRestoreSize(std::uint64_t bytes, std::int32_t subtract);
    HRESULT getRestoreSize(std::uint64_t& size);
    // The server's restore root + "/" + this computer + "/" + this user.
    HRESULT getRestoreRoot(std::u16string& path);
    HRESULT deleteRecusiveFileFolder(const std::u16string& path);
    HRESULT checkRestorePointExist(const std::u16string& path, std::int32_t& exists);
    // The raw exchanges of 8 and 16 (the host is not used). A get receives into a temp file
    // beside the local path and renames it as `commit` says; `written` receives the path taken.
    HRESULT putFile(std::u16string host, std::u16string localPath, std::u16string serverPath);
    HRESULT getFile(std::u16string host, std::u16string localPath, std::u16string serverPath,
                    const platform::fs::CommitOptions& commit = {}, std::u16string* written = nullptr);
    // The same with the local end reached by the caller: `open` opens the file a put sends,
    // `make` makes the file a get receives into once a body follows (a data access that bounds
    // where its runs act decides where); `written` is what that file reports it took.
    using SourceOpener = std::function<HRESULT(platform::UniqueFd& file)>;
    using TargetMaker = std::function<HRESULT(platform::fs::PendingFile& file)>;
    HRESULT putFileFrom(const SourceOpener& open, std::u16string serverPath);
    // A put whose file is stamped (request 87 with `stamp`) by the same exchange: the stamp goes
    // with the body's end, so the server puts the file in place only together with its time.
    // The put's failure, else the stamp's.
    HRESULT putFileStamped(const SourceOpener& open, const std::u16string& serverPath, const _DUVA_SYNC_ITEM& stamp);
    // Many puts in a row (PipelinedPuts.h), each job's outcome in the job, then each file put
    // stamped with its item of `stamps` (the first stamps with the last body, the rest sent
    // ahead of their replies within a window that the socket buffers always hold): the stamp's
    // outcome in `stamped`, S_FALSE for a file not put or whose stamp the connection's end left
    // unanswered. The result is the failure that closed the connection, if any.
    HRESULT putFilesStamped(std::vector<PutJob>& jobs, const std::vector<_DUVA_SYNC_ITEM>& stamps,
                            std::vector<HRESULT>& stamped, const PipelinedPuts::Refused& refused = {});
    HRESULT getFileInto(const TargetMaker& make, std::u16string serverPath,
                        const platform::fs::CommitOptions& commit = {}, std::u16string* written = nullptr);
    // A get whose body is written at the end of the open file `fd`; the caller makes it
    // durable and puts it in place. `size` receives the body's size; a body of more than
    // `keepAtMost` bytes is not written (NetworkHelper::getFileBody).
    HRESULT getFileBody(const std::u16string& serverPath, int fd, std::uint64_t keepAtMost, std::uint64_t& size);

private:
    using PayloadFiller = std::function<HRESULT(CDataPacker& payload)>;
    using ReplyReader = std::function<HRESULT(CPayloadReader& reply)>;

    // One exchange on one socket: the request packed by `fill`, then one reply that must be
    // `replyType` (or an error report with a failure), at least `minLength` and at most
    // `maxLength` bytes long (beyond it reply_bound::kTooLarge before its bytes are read), read
    // by `read` (when given). A reply that is not that, or that `read` refuses, closes the
    // connection. Every failure is logged under `method`.
    // One raw exchange on the connection (made again when it was lost): `exchange` says
    // whether a failure left the connection in step; one that did not closes it.
    using RawExchange = std::function<HRESULT(const WireEndpoint& on, bool& intact)>;
    HRESULT _raw(const char16_t* method, const RawExchange& exchange);
    HRESULT _request(const char16_t* method, std::uint8_t request, std::uint8_t replyType, std::size_t minLength,
                     const PayloadFiller& fill, const ReplyReader& read = {}, std::int32_t limit = -1,
                     std::uint64_t maxLength = reply_bound::kMaxPlainReply);
    // The reply to a request sent on `socket`, read and checked as _request says.
    HRESULT _reply(const char16_t* method, const std::shared_ptr<platform::net::ISocket>& socket,
                   std::uint8_t replyType, std::size_t minLength, const ReplyReader& read, std::int32_t limit,
                   std::uint64_t maxLength);
    // What one list reply may make this client hold.
    std::uint64_t _listBudget() const;
    // The socket for one exchange, the connection made again first where the session allows;
    // null with the reason in `why` when there is none.
    std::shared_ptr<platform::net::ISocket> _connection(HRESULT& why);
    // Closes the connection after a failure of an exchange on `used`, keeping the cause.
    void _closeAfter(const std::shared_ptr<platform::net::ISocket>& used, HRESULT cause);
    HRESULT _resume(const ResumableSession::Target& target);
    ILivenessProbe& _probe() const;

    ConnectionSeams seams_;
    ClientSideSocket socket_;
    // One exchange at a time, whichever thread asks (a request may make another of its own,
    // as a resume does).
    std::recursive_mutex exchange_;
    ResumableSession session_;
    bool resuming_ = false;   // under exchange_
    std::atomic<std::uint64_t> connections_{0};
};
