#pragma once
// The server's side of every request of the wire protocol: one dispatcher for all connections.
// A packet's type selects its handler; a type without one ends the connection, unanswered.
//
// Admission, before any handler runs: a connection is held as its admission table says
// (AdmissionTable.h). Until a handshake of it is accepted every request but the handshake is
// refused (E_NET_REFUSED), and the connection ends after that refusal, as after a denied or
// failed handshake. Mail requests that reach the mail store are refused while mail is not
// shared. Refusals of put (8) and get (16) travel as the raw first word of their exchange, every
// other one as the error report; after a refusal to an accepted client the connection stays.
//
// Every file path a request names goes through the path guard against the places that request
// may reach: the shared folders, the client's own folder of the restore store, and for 8, 16
// and 64 the connection's own message file and transfer folder
// (<server settings>/Temp/<connection>.msg and .../<connection>), which go when the connection
// ends. A client's restore folder is <restore root>/<computer>/<user> of the trusted entry its
// identity matched at the handshake, and the restore size it may read or change (101, 102) is
// that entry's; a client accepted without trust has neither. A mail lock (96) names a mail
// folder of the shared mail store.
//
// A put whose client sent its next request with the body is answered once its body is written
// to a temp file, and put in place with a batch of others once they are durable (PutBatcher.h);
// a put whose client waits for its answer puts the batch in place, itself last, before it is
// answered. Every request but a put completes the pending batches before it is served, and a
// request that names the path of a put that failed then learns of that failure (the error
// report, or the first word of 8 and 16).
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dataio/Mevro.h"
#include "platform/error/HResult.h"
#include "server/core/AdmissionTable.h"
#include "server/core/ConnectionWatch.h"
#include "server/core/NCallBack.h"
#include "server/core/PackageHandlerInterface.h"
#include "server/core/PathGuard.h"
#include "server/core/PutBatcher.h"
#include "server/core/ServerConnection.h"
#include "server/core/ShareLockTable.h"
#include "net/LivenessProbe.h"
#include "wire/PayloadReader.h"

class CDataPacker;
struct WireEndpoint;

class CPackageHandler : public IPackageHandler {
public:
    // `probe` checks the peers in every empty second of a wait (the process's own when null);
    // `putFlush` makes a batch of puts durable (PutBatcher's own when empty).
    explicit CPackageHandler(INCallBack* answerer = nullptr, ILivenessProbe* probe = nullptr,
                             AdmissionLimits admission = {}, PutBatcher::Flush putFlush = {});
    ~CPackageHandler() override;
    CPackageHandler(const CPackageHandler&) = delete;
    CPackageHandler& operator=(const CPackageHandler&) = delete;

    HRESULT handlePackage(ConnectionId id, const _PACKAGE& package) override;
    // Admits the connection itself, for a caller without a TCP front: E_NET_REFUSED, and
    // nothing kept, when the admission refuses it.
    HRESULT registerConnection(ConnectionId id, std::shared_ptr<platform::net::ISocket> socket,
                               std::shared_ptr<platform::sync::ManualResetEvent> done) override;
    // A connection the TCP front admitted and whose first packet it read; `fd` is its
    // descriptor, which the front watches while a question about it is open.
    void registerAdmitted(ConnectionId id, std::shared_ptr<platform::net::ISocket> socket,
                          std::shared_ptr<platform::sync::ManualResetEvent> done, int fd);
    void unregisterConnection(ConnectionId id) override;

    void setAnswerer(INCallBack* answerer) { m_answerer = answerer; }
    // Who withdraws a connection's question when the connection ends or its time is up (nobody
    // when null).
    void setConnectionWatch(IConnectionWatch* watch) { m_watch = watch; }
    // Makes the mail object when `withMail` is set and it is missing; one that cannot be made
    // is logged and stays missing. Always 0.
    HRESULT resetDataIO(std::int32_t withMail);
    // Ends every pending question, aborts every connection, waits for every worker to finish,
    // then drops the mail object. The caller stopped accepting first.
    void shutdown();
    std::size_t connectionCount() const;
    AdmissionTable& admission() { return m_admission; }

    HRESULT sendErrorReportToClient(ServerConnection& connection, HRESULT code);

    // The folders of this server, below its settings folder.
    static HRESULT tempFolder(std::u16string& path);
    static HRESULT messageFile(ConnectionId id, std::u16string& path);
    static HRESULT transferFolder(ConnectionId id, std::u16string& path);
    // The temp folder (made when missing), the base of the connection's message file (its
    // transfer folder's path) and the file itself.
    static HRESULT connectionMailFiles(ConnectionId id, std::u16string& base, std::u16string& file);

private:
    using Handler = HRESULT (CPackageHandler::*)(ServerConnection&, const _PACKAGE&);
    struct Route;
    static const Route* routeFor(std::uint8_t type);

    std::shared_ptr<ServerConnection> find(ConnectionId id) const;
    void addConnection(ConnectionId id, std::shared_ptr<platform::net::ISocket> socket,
                       std::shared_ptr<platform::sync::ManualResetEvent> done, int fd);
    ILivenessProbe& probe() const;
    HRESULT sendPacket(ServerConnection& c, std::uint8_t type, const CDataPacker& payload);
    HRESULT sendEmpty(ServerConnection& c, std::uint8_t type);
    // Logs the failure with the handler's name and reports it: the error report, or for 8 and
    // 16 the raw first word.
    HRESULT report(ServerConnection& c, std::uint8_t type, const char16_t* method, HRESULT code);
    // The end of a request of type `type`: the failure `hr` reported as above, or on success the
    // reply of type `replyType`, empty or with `payload`.
    HRESULT replyOrReport(ServerConnection& c, std::uint8_t type, const char16_t* method, HRESULT hr,
                          std::uint8_t replyType);
    HRESULT replyOrReport(ServerConnection& c, std::uint8_t type, const char16_t* method, HRESULT hr,
                          std::uint8_t replyType, const CDataPacker& payload);
    // The places a request may reach.
    std::vector<std::u16string> shareRoots();
    HRESULT clientRestoreFolder(const ServerConnection& c, std::u16string& path);
    // Names the client's restore folder after its trusted entry (at an accepted handshake).
    static void nameRestoreFolder(ServerConnection& c);
    std::vector<std::u16string> fileRoots(const ServerConnection& c);
    // The path of a put or get: UTF-16 code units up to the first zero or the payload's end.
    static std::u16string widePath(const _PACKAGE& package);
    // The path a request's payload begins with.
    static HRESULT readPath(const _PACKAGE& package, std::u16string& path);
    // The folder and name a put or get reaches: the connection's own mail files, or a path the
    // guard lets through, its folder opened without following links. `stampable`, when given,
    // tells which: a file that request 87 can reach (not one of the mail files).
    HRESULT rawTarget(ServerConnection& c, const _PACKAGE& package, PathUse use, GuardedPath& guarded,
                      platform::UniqueFd& folder, std::u16string& name, bool* stampable = nullptr);
    // Another request of this connection names the resolved path: its own put there that waits
    // for a stamp goes in place as it is. Then the failure of its put there, once; S_OK when
    // there is none.
    HRESULT putFailure(const ServerConnection& c, const std::u16string& resolved);
    // The connection's own message file (below the temp folder) or a path below its transfer
    // folder, for a path already resolved.
    HRESULT connectionMailPath(ServerConnection& c, const std::u16string& resolved, GuardedPath& guarded);

    HRESULT handleHandshakeRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handlePutFileRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleGetFileRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleShareFoldersRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleFoldersRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleItemListRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleDeleteItemRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleBackupItemRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleExportEmailRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleImportEmailRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleCreateFolderRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleDeleteFolderRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleCheckFolderExistRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleCopyItemRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleSetFileWriteTimeRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleLockShareFolderRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleUnlockShareFolderRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleAddRestoreSizeRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleGetRestoreSizeRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleGetRestoreRootRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleDeleteRecursiveFolderRequest(ServerConnection& c, const _PACKAGE& p);
    HRESULT handleCheckRestoreFolderExistRequest(ServerConnection& c, const _PACKAGE& p);

    // A request whose payload is one item and whose reply is empty: the file type's item through
    // the guard and the connection's file object, the mail type's through the mail object.
    struct ItemRequest {
        const char16_t* method;
        std::uint8_t fileType;
        PathUse use;
        HRESULT (CDataIO::*operation)(const _DUVA_SYNC_ITEM&);
        std::uint8_t replyType;
    };
    HRESULT itemRequest(ServerConnection& c, const _PACKAGE& package, const ItemRequest& request);

    // Mail requests: the mail object under the mail lock (the mail store keeps one session per
    // process, used one call at a time).
    HRESULT mailFolders(ServerConnection& c, const std::u16string& path);
    HRESULT mailCheckFolder(ServerConnection& c, const std::u16string& path);
    HRESULT mailCopy(ServerConnection& c, const _DUVA_SYNC_ITEM& source, const _DUVA_SYNC_ITEM& target);

    INCallBack* m_answerer;
    IConnectionWatch* m_watch = nullptr;
    ILivenessProbe* m_probe;
    PutBatcher m_puts;
    AdmissionTable m_admission;
    std::mutex m_mailMutex;
    std::unique_ptr<CMevro> m_pMevro;   // under m_mailMutex
    CShareLockTable m_fileLocks{CShareLockTable::Kind::Files};
    CShareLockTable m_mailLocks{CShareLockTable::Kind::Mail};
    // The read, change and write of a client's restore size, as one unit.
    std::mutex m_restoreSizeMutex;
    mutable std::mutex m_tableMutex;
    std::map<ConnectionId, std::shared_ptr<ServerConnection>> m_connections;
    // Handshakes between their question and their answer's send: a stop lets them send the
    // denial its cancel gave them before the connections are cut.
    std::mutex m_answeringMutex;
    std::condition_variable m_answeringDone;
    int m_answering = 0;
};
