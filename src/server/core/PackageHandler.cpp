// The dispatcher: routes, admission, the connection table, the data objects and the shutdown.
#include "server/core/PackageHandler.h"

#include <array>
#include <chrono>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/stat.h>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "common/settings/SettingsPath.h"
#include "engine/restore/RestorePoint.h"
#include "platform/fs/Tree.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "server/core/PathGuard.h"
#include "wire/DataPacker.h"
#include "net/NetworkHelper.h"
#include "wire/PackageTypes.h"

namespace p = platform::path;

INCallBack::~INCallBack() = default;
IPackageHandler::~IPackageHandler() = default;

// One row of the dispatch table. The two flags are preconditions that handlePackage() checks
// before it calls the handler; a row without a handler stands for a type that is not a request.
struct CPackageHandler::Route {
    Handler handler = nullptr;
    bool mailStore = false;   // reaches the mail store: refused while mail is not shared
    bool files = false;       // uses the connection's file object
};

namespace {

RestoreRoots serverRestoreRoots() {
    return RestoreRoots{&CRestorePoint::getRestoreRoot, &CRestorePoint::getSrvRestoreRoot};
}

} // namespace

// The table is built once, on the first call, and the language makes that safe when several
// connection threads arrive together. It has 256 rows, so any 8-bit type is a valid index and
// needs no range check; a row nobody filled comes back as null.
const CPackageHandler::Route* CPackageHandler::routeFor(std::uint8_t type) {
    static const auto table = [] {
        std::array<Route, 256> t{};
        auto files = [&t](std::uint8_t type, Handler h) { t[type] = Route{h, false, true}; };
        auto mail = [&t](std::uint8_t type, Handler h) { t[type] = Route{h, true, false}; };
        auto plain = [&t](std::uint8_t type, Handler h) { t[type] = Route{h, false, false}; };
        plain(PKG_HANDSHAKE_REQUEST, &CPackageHandler::handleHandshakeRequest);
        plain(PKG_PUT_FILE_REQUEST, &CPackageHandler::handlePutFileRequest);
        plain(PKG_GET_FILE_REQUEST, &CPackageHandler::handleGetFileRequest);
        files(PKG_SHARE_FOLDERS_REQUEST, &CPackageHandler::handleShareFoldersRequest);
        files(PKG_FOLDERS_REQUEST, &CPackageHandler::handleFoldersRequest);
        // Plain rather than mail: this request reaches its handler even while mail is not shared,
        // so the dispatcher does not answer it with E_ACCESSDENIED.
        plain(PKG_EMAIL_FOLDERS_REQUEST, &CPackageHandler::handleFoldersRequest);
        files(PKG_ITEM_LIST_REQUEST, &CPackageHandler::handleItemListRequest);
        mail(PKG_EMAIL_ITEM_LIST_REQUEST, &CPackageHandler::handleItemListRequest);
        files(PKG_DELETE_ITEM_REQUEST, &CPackageHandler::handleDeleteItemRequest);
        mail(PKG_EMAIL_DELETE_ITEM_REQUEST, &CPackageHandler::handleDeleteItemRequest);
        files(PKG_BACKUP_ITEM_REQUEST, &CPackageHandler::handleBackupItemRequest);
        mail(PKG_EMAIL_BACKUP_ITEM_REQUEST, &CPackageHandler::handleBackupItemRequest);
        mail(PKG_EXPORT_EMAIL_REQUEST, &CPackageHandler::handleExportEmailRequest);
        mail(PKG_IMPORT_EMAIL_REQUEST, &CPackageHandler::handleImportEmailRequest);
        files(PKG_CREATE_FOLDER_REQUEST, &CPackageHandler::handleCreateFolderRequest);
        mail(PKG_EMAIL_CREATE_FOLDER_REQUEST, &CPackageHandler::handleCreateFolderRequest);
        files(PKG_DELETE_FOLDER_REQUEST, &CPackageHandler::handleDeleteFolderRequest);
        mail(PKG_EMAIL_DELETE_FOLDER_REQUEST, &CPackageHandler::handleDeleteFolderRequest);
        files(PKG_CHECK_FOLDER_EXIST_REQUEST, &CPackageHandler::handleCheckFolderExistRequest);
        plain(PKG_EMAIL_CHECK_FOLDER_EXIST_REQUEST, &CPackageHandler::handleCheckFolderExistRequest);
        files(PKG_COPY_ITEM_REQUEST, &CPackageHandler::handleCopyItemRequest);
        mail(PKG_EMAIL_COPY_ITEM_REQUEST, &CPackageHandler::handleCopyItemRequest);
        plain(PKG_SET_FILE_WRITE_TIME_REQUEST, &CPackageHandler::handleSetFileWriteTimeRequest);
        plain(PKG_LOCK_SHARE_FOLDER_REQUEST, &CPackageHandler::handleLockShareFolderRequest);
        mail(PKG_EMAIL_LOCK_SHARE_FOLDER_REQUEST, &CPackageHandler::handleLockShareFolderRequest);
        plain(PKG_UNLOCK_SHARE_FOLDER_REQUEST, &CPackageHandler::handleUnlockShareFolderRequest);
        // Not gated by mail sharing, so a client can still give back a mail lock it took before
        // sharing was switched off.
        plain(PKG_EMAIL_UNLOCK_SHARE_FOLDER_REQUEST, &CPackageHandler::handleUnlockShareFolderRequest);
        plain(PKG_ADD_RESTORE_SIZE_REQUEST, &CPackageHandler::handleAddRestoreSizeRequest);
        plain(PKG_GET_RESTORE_SIZE_REQUEST, &CPackageHandler::handleGetRestoreSizeRequest);
        plain(PKG_GET_RESTORE_ROOT_REQUEST, &CPackageHandler::handleGetRestoreRootRequest);
        plain(PKG_DELETE_RECURSIVE_FOLDER_REQUEST, &CPackageHandler::handleDeleteRecursiveFolderRequest);
        plain(PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST, &CPackageHandler::handleCheckRestoreFolderExistRequest);
        return t;
    }();
    const Route& route = table[type];
    return route.handler ? &route : nullptr;
}

CPackageHandler::CPackageHandler(INCallBack* answerer, ILivenessProbe* probe, AdmissionLimits admission,
                                 PutBatcher::Flush putFlush)
    : m_answerer(answerer), m_probe(probe), m_puts(std::move(putFlush)), m_admission(admission) {}

// An earlier explicit shutdown() does no harm: that run cleared m_answerer, so this one does not
// call an answerer that may already be gone.
CPackageHandler::~CPackageHandler() { shutdown(); }

ILivenessProbe& CPackageHandler::probe() const { return m_probe ? *m_probe : processLivenessProbe(); }

// The result decides whether the connection goes on, not whether the request succeeded. A refusal
// passed through report() returns the result of sending it, so a client told E_ACCESSDENIED keeps
// its connection unless the send itself fails. The shared pointer taken here keeps the connection
// object alive for the whole request, even if its table entry is erased meanwhile.
HRESULT CPackageHandler::handlePackage(ConnectionId id, const _PACKAGE& package) {
    std::shared_ptr<ServerConnection> c = find(id);
    if (!c) return E_FAIL;
    m_admission.packetIn(id);
    c->guard.beginRequest();
    const Route* route = routeFor(package.type);
    // Not a request of ours: no answer, and the connection ends.
    if (!route) return E_INVALIDARG;
    // Before an accepted handshake: refused, and the connection ends.
    if (package.type != PKG_HANDSHAKE_REQUEST && !c->accepted.load()) {
        // Both outcomes are failures, so the connection ends whether or not the refusal could be
        // sent.
        const HRESULT sent = report(*c, package.type, u" (CPackageHandler::handlePackage)", E_NET_REFUSED);
        return FAILED(sent) ? sent : E_NET_REFUSED;
    }
    if (route->mailStore) {
        if (!m_answerer || !m_answerer->isShareMail())
            return report(*c, package.type, u" (CPackageHandler::handlePackage)", E_ACCESSDENIED);
        // Held just for this look at the pointer. resetDataIO() never replaces an existing object,
        // and shutdown() drops it after waiting for the connections to finish.
        std::lock_guard<std::mutex> hold(m_mailMutex);
        if (!m_pMevro) {
            LOG_ERR(u" (CPackageHandler::handlePackage)", u"ASSERT( %s )", u"m_pMevro");
            return report(*c, package.type, u" (CPackageHandler::handlePackage)", E_POINTER);
        }
    }
    // The file object is null when its constructor threw in addConnection(); the connection was
    // registered all the same, and its other requests still work.
    if (route->files && !c->dorvik) {
        LOG_ERR(u" (CPackageHandler::handlePackage)", u"ASSERT( %s )", u"m_pDorvik");
        return report(*c, package.type, u" (CPackageHandler::handlePackage)", E_POINTER);
    }
    // What a request may observe includes every put answered before it.
    if (package.type != PKG_PUT_FILE_REQUEST) m_puts.complete();
    if (route->files) {
        // The file layer acts only below these, as the guard resolved them: the shares (read
        // anew, since the configuration may change between requests). This client's part of
        // the restore store is reached through the file layer's own restore root, which is made
        // when asked for: the client's folder there does not exist before its first saved copy.
        std::vector<std::u16string> work;
        // A share that resolves to an empty path is left out instead of being handed to the file
        // layer as an empty root.
        for (const std::u16string& root : shareRoots()) {
            const std::u16string& resolved = c->guard.resolvedRoot(root);
            if (!resolved.empty()) work.push_back(resolved);
        }
        // The comparison follows order as well as content, so the same shares in a new order count
        // as a change. The list is moved into workFolders last, because setWorkFolders() needs it
        // first.
        if (work != c->workFolders) {
            c->dorvik->setWorkFolders(work);
            c->workFolders = std::move(work);
        }
    }
    const HRESULT hr = (this->*route->handler)(*c, package);
    // A handshake that was denied or failed ends its connection once it is answered.
    return SUCCEEDED(hr) && !c->accepted.load() ? E_NET_REFUSED : hr;
}

// Admission comes before the table entry, so a refused connection leaves nothing in the table.
HRESULT CPackageHandler::registerConnection(ConnectionId id, std::shared_ptr<platform::net::ISocket> socket,
                                            std::shared_ptr<platform::sync::ManualResetEvent> done) {
    const AdmissionTable::Admission admitted = m_admission.admit(id, AdmissionTable::peerOf(*socket));
    if (admitted.verdict != AdmissionTable::Verdict::Admitted) return E_NET_REFUSED;
    // Admitting one connection may push out another; 0 means none was. Only the socket of the
    // displaced one is cut here: its entry, locks and files stay until unregisterConnection() runs
    // for it.
    if (admitted.displaced != 0) {
        if (auto gone = find(admitted.displaced)) gone->socket->abort();
    }
    addConnection(id, std::move(socket), std::move(done), -1);
    return S_OK;
}

// Does not consult m_admission: the id must have been admitted beforehand, since
// unregisterConnection() releases it there in either case.
void CPackageHandler::registerAdmitted(ConnectionId id, std::shared_ptr<platform::net::ISocket> socket,
                                       std::shared_ptr<platform::sync::ManualResetEvent> done, int fd) {
    addConnection(id, std::move(socket), std::move(done), fd);
}

// A part that cannot be set up does not stop the registration; the requests that need it are
// refused later. Without the paths connectionMailPath() answers E_ACCESSDENIED, and without the
// file object the file routes answer E_POINTER.
void CPackageHandler::addConnection(ConnectionId id, std::shared_ptr<platform::net::ISocket> socket,
                                    std::shared_ptr<platform::sync::ManualResetEvent> done, int fd) {
    auto c = std::make_shared<ServerConnection>();
    c->id = id;
    c->fd = fd;
    // Both paths are cleared if either fails, so a test of one of them covers the other.
    if (FAILED(messageFile(id, c->messageFile)) || FAILED(transferFolder(id, c->transferFolder))) {
        c->messageFile.clear();
        c->transferFolder.clear();
    }
    c->socket = std::move(socket);
    c->done = std::move(done);
    try {
        c->dorvik = std::make_unique<CDorvik>(serverRestoreRoots());
    } catch (HRESULT hr) {
        LOG_FAILED(u" (CPackageHandler::resetDataIO)", hr);
    }
    // Entered last, so find() never hands out a half-built connection. An entry already under this
    // id is replaced.
    std::lock_guard<std::mutex> hold(m_tableMutex);
    m_connections[id] = std::move(c);
}

void CPackageHandler::unregisterConnection(ConnectionId id) {
    // Its puts were answered: they go in place before it is gone, but those still waiting for
    // their stamps, which its client never counted as made.
    m_puts.endConnection(id);
    // Locks are released after the puts are settled, so whoever takes a folder next finds the
    // answered files already in place.
    m_fileLocks.unlock(id);
    m_mailLocks.unlock(id);
    // The connection's message file and transfer folder go with it.
    std::u16string file, folder;
    // The paths are worked out again from the id, so the cleanup does not depend on a table entry.
    // A missing message file is normal and the result of unlink is ignored.
    if (SUCCEEDED(messageFile(id, file))) ::unlink(platform::toUtf8(file).c_str());
    if (SUCCEEDED(transferFolder(id, folder))) platform::fs::deleteTree(folder);
    m_admission.release(id);
    std::lock_guard<std::mutex> hold(m_tableMutex);
    m_connections.erase(id);
}

// Returns a shared pointer taken under the lock, so the caller can go on using the connection
// after the lock is released and even after the entry is erased.
std::shared_ptr<ServerConnection> CPackageHandler::find(ConnectionId id) const {
    std::lock_guard<std::mutex> hold(m_tableMutex);
    auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second;
}

std::size_t CPackageHandler::connectionCount() const {
    std::lock_guard<std::mutex> hold(m_tableMutex);
    return m_connections.size();
}

// Despite its name it only ever creates: zero leaves an existing mail object as it is, and so does
// a second call. A failed construction is logged and still gives S_OK; mail requests then answer
// E_POINTER, and a later call tries again.
HRESULT CPackageHandler::resetDataIO(std::int32_t withMail) {
    if (!withMail) return S_OK;
    std::lock_guard<std::mutex> hold(m_mailMutex);
    if (m_pMevro) return S_OK;
    try {
        m_pMevro = std::make_unique<CMevro>(serverRestoreRoots());
    } catch (HRESULT hr) {
        LOG_FAILED(u" (CPackageHandler::resetDataIO)", hr);
    }
    return S_OK;
}

// The order matters: open questions are denied first, since a worker waiting on one would not end;
// then the sockets are cut, then every worker is waited for, and only then is the state they share
// taken down.
void CPackageHandler::shutdown() {
    // Nobody waits on a question any more, so every worker can end.
    if (m_answerer) m_answerer->cancelConnectRequests();
    {
        // The denied handshakes send their answer before their sockets are cut (bounded).
        std::unique_lock<std::mutex> hold(m_answeringMutex);
        // Returns as soon as no handshake is being answered, and after two seconds at the latest,
        // so a client that does not read cannot hold up the stop.
        m_answeringDone.wait_for(hold, std::chrono::seconds(2), [this] { return m_answering == 0; });
    }
    // The pointers are copied so that the table lock is free during the waits below. A worker
    // needs that lock in find() and unregisterConnection(), and holding it here could deadlock.
    std::vector<std::shared_ptr<ServerConnection>> all;
    {
        std::lock_guard<std::mutex> hold(m_tableMutex);
        for (const auto& entry : m_connections) all.push_back(entry.second);
    }
    for (const auto& c : all) {
        // Copies and enumerations are cancelled as well as the socket, because a worker busy with
        // the disk is not waiting on the network.
        if (c->dorvik) {
            c->dorvik->cancelCopy();
            c->dorvik->cancelEnum();
        }
        c->socket->abort();
    }
    // Waits without a limit, so each registered event must be non-null and be set by its worker.
    // All connections were cut in the loop before, so they wind down side by side rather than one
    // after another.
    for (const auto& c : all) c->done->wait();
    // Nothing asks any more: the answerer may go before this object does.
    m_answerer = nullptr;
    // No worker is left to add another put, so this completes the last of them.
    m_puts.complete();
    std::lock_guard<std::mutex> hold(m_mailMutex);
    m_pMevro.reset();
}

// The result tells whether the report was sent, not what it reported.
HRESULT CPackageHandler::sendErrorReportToClient(ServerConnection& c, HRESULT code) {
    CDataPacker payload;
    HRESULT hr = payload.packInt32(code);
    if (FAILED(hr)) return LOG_FAILED(u" (CPackageHandler::sendErrorReportToClient)", E_POINTER);
    return sendPacket(c, PKG_ERROR_REPORT, payload);
}

HRESULT CPackageHandler::sendPacket(ServerConnection& c, std::uint8_t type, const CDataPacker& payload) {
    const WireEndpoint on{*c.socket, probe()};
    return NetworkHelper::sendPackage(on, type, payload.data(), payload.length());
}

HRESULT CPackageHandler::sendEmpty(ServerConnection& c, std::uint8_t type) {
    const WireEndpoint on{*c.socket, probe()};
    return NetworkHelper::sendPackage(on, type, nullptr, 0);
}

// Answers a failure in the form the client is waiting for. After a put, E_ACCESSDENIED goes out as
// the bare 32-bit value 0x80070005; after a folder request the same code travels inside a
// PKG_ERROR_REPORT packet. The request's own type must be passed, or the client would misread the
// stream.
HRESULT CPackageHandler::report(ServerConnection& c, std::uint8_t type, const char16_t* method, HRESULT code) {
    LOG_FAILED(method, code);
    // After a put or a get the client reads the raw first word of the exchange, not a packet.
    if (type == PKG_PUT_FILE_REQUEST || type == PKG_GET_FILE_REQUEST) {
        const WireEndpoint on{*c.socket, probe()};
        return NetworkHelper::sendInt32(on, code);
    }
    return sendErrorReportToClient(c, code);
}

// `type` is the request and chooses the form of an error; `replyType` is used only on success.
HRESULT CPackageHandler::replyOrReport(ServerConnection& c, std::uint8_t type, const char16_t* method, HRESULT hr,
                                       std::uint8_t replyType) {
    if (FAILED(hr)) return report(c, type, method, hr);
    return sendEmpty(c, replyType);
}

HRESULT CPackageHandler::replyOrReport(ServerConnection& c, std::uint8_t type, const char16_t* method, HRESULT hr,
                                       std::uint8_t replyType, const CDataPacker& payload) {
    if (FAILED(hr)) return report(c, type, method, hr);
    return sendPacket(c, replyType, payload);
}

// Asks the answerer on every call and keeps no copy. With no answerer the list is empty, which
// means no share at all.
std::vector<std::u16string> CPackageHandler::shareRoots() {
    std::list<std::u16string> folders;
    if (m_answerer) m_answerer->getShareFolders(folders);
    return std::vector<std::u16string>(folders.begin(), folders.end());
}

// An empty restoreFolder means the client has none, and `path` is then left as it was.
HRESULT CPackageHandler::clientRestoreFolder(const ServerConnection& c, std::u16string& path) {
    if (c.restoreFolder.empty()) return E_ACCESSDENIED;
    path = c.restoreFolder;
    return S_OK;
}

// Cleared first, so every early return leaves the client without a folder rather than with an
// earlier one. Both names are required: with an empty user the path would stop at the computer's
// folder, which holds those of all its users. For root /r, computer PC1 and user ann the result is
// /r/PC1/ann.
void CPackageHandler::nameRestoreFolder(ServerConnection& c) {
    c.restoreFolder.clear();
    if (c.trustedComputer.empty() || c.trustedUser.empty()) return;
    std::u16string root;
    if (FAILED(LOG_IF_FAILED(u" (CPackageHandler::clientRestoreFolder)", CRestorePoint::getSrvRestoreRoot(root)))) return;
    c.restoreFolder = p::join(p::join(root, c.trustedComputer), c.trustedUser);
}

// A client without a restore folder simply gets the shares; that is not an error here.
std::vector<std::u16string> CPackageHandler::fileRoots(const ServerConnection& c) {
    std::vector<std::u16string> roots = shareRoots();
    std::u16string restore;
    if (SUCCEEDED(clientRestoreFolder(c, restore))) roots.push_back(std::move(restore));
    return roots;
}

// Only names the folder; connectionMailFiles() is what creates it.
HRESULT CPackageHandler::tempFolder(std::u16string& path) {
    std::u16string settings;
    HRESULT hr = getKRELSettingsPath(settings);
    if (FAILED(hr)) return hr;
    path = p::join(settings, u"Temp");
    return S_OK;
}

namespace {

HRESULT inTempFolder(std::u16string_view name, std::u16string& path) {
    std::u16string temp;
    HRESULT hr = CPackageHandler::tempFolder(temp);
    if (FAILED(hr)) return hr;
    path = p::join(temp, name);
    return S_OK;
}

// The id in decimal, so names differ between connections: id 42 has the message file 42.msg and
// the transfer folder 42, side by side in Temp.
std::u16string idText(ConnectionId id) { return platform::format(u"%llu", static_cast<unsigned long long>(id)); }

} // namespace

HRESULT CPackageHandler::messageFile(ConnectionId id, std::u16string& path) {
    return inTempFolder(idText(id) + u".msg", path);
}

HRESULT CPackageHandler::transferFolder(ConnectionId id, std::u16string& path) { return inTempFolder(idText(id), path); }

// Gives both paths and creates only Temp itself, open to its owner alone; the transfer folder and
// the message file are not made here.
HRESULT CPackageHandler::connectionMailFiles(ConnectionId id, std::u16string& base, std::u16string& file) {
    std::u16string temp;
    HRESULT hr = tempFolder(temp);
    if (SUCCEEDED(hr)) hr = transferFolder(id, base);
    if (SUCCEEDED(hr)) hr = messageFile(id, file);
    if (FAILED(hr)) return hr;
    // Its failure shows where the file is written.
    ::mkdir(platform::toUtf8(temp).c_str(), 0700);
    return S_OK;
}

// Lets a connection reach its own message file or something the guard accepts under its own
// transfer folder. `resolved` must already be resolved, since it is compared as text. For
// connection 42, Temp/42.msg splits into root Temp and relative 42.msg, while Temp/43.msg falls
// through to the guard, which is given only Temp/42 as a root.
HRESULT CPackageHandler::connectionMailPath(ServerConnection& c, const std::u16string& resolved,
                                            GuardedPath& guarded) {
    if (c.messageFile.empty()) return E_ACCESSDENIED;
    const std::u16string& mine = c.guard.resolvedRoot(c.messageFile);
    // The emptiness test keeps an unresolved message file from matching an empty `resolved`.
    if (!mine.empty() && resolved == mine) {
        guarded.root = p::parent(mine);
        guarded.relative = p::name(mine);
        return S_OK;
    }
    return c.guard.guardResolved(resolved, {c.transferFolder}, PathUse::Write, guarded);
}

// Reads the payload as bare UTF-16 units, low byte first, up to a zero unit or the end. The bytes
// 61 00 62 00 00 00 give "ab"; with five bytes the odd last one is ignored.
std::u16string CPackageHandler::widePath(const _PACKAGE& package) {
    std::u16string path;
    // Written as i + 1 < size because size - 1 would wrap around for an empty payload.
    for (std::size_t i = 0; i + 1 < package.payload.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(package.payload[i] | package.payload[i + 1] << 8);
        if (unit == 0) break;
        path.push_back(unit);
    }
    return path;
}

// For payloads that begin with a packed string, unlike the bare text widePath() takes. The reader
// is local, so anything after the string is not looked at.
HRESULT CPackageHandler::readPath(const _PACKAGE& package, std::u16string& path) {
    CPayloadReader in(package.payload);
    return CDataPacker::unpackString(in, path);
}
