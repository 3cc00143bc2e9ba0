// The handshake and the requests of the restore store: sizes, root, folder trees.
#include <sys/stat.h>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "engine/restore/RestorePoint.h"
#include "platform/fs/RootFolder.h"
#include "platform/text/Utf.h"
#include "server/core/ClientNames.h"
#include "server/core/PackageHandler.h"
#include "wire/DataPacker.h"
#include "net/NetworkHelper.h"
#include "wire/PackageTypes.h"

namespace {

// The computer and user a restore-size request names: checked as registry key names, and
// those of the trusted entry this connection's identity matched.
HRESULT readSizeNames(CPayloadReader& in, const ServerConnection& c, std::u16string& computer, std::u16string& user) {
    if (FAILED(CDataPacker::unpackString(in, computer)) || FAILED(CDataPacker::unpackString(in, user)))
        return E_INVALIDARG;
    if (!isAcceptableSizeName(computer) || !isAcceptableSizeName(user) || c.trustedComputer.empty() ||
        computer != c.trustedComputer || user != c.trustedUser)
        return E_INVALIDARG;
    return S_OK;
}

// The names of the trusted entry of an accepted client, when they can name its restore folder
// and its restore size; empty otherwise (a client accepted once has neither).
void bindToTrustedEntry(INCallBack* answerer, const GUID& guid, ServerConnection& c) {
    _DUVA_HOST_ITEM trusted;
    if (answerer && answerer->getTrustedHost(guid, trusted) && isAcceptableSizeName(trusted.hostName) &&
        isAcceptableSizeName(trusted.userName)) {
        c.trustedComputer = trusted.hostName;
        c.trustedUser = trusted.userName;
    } else {
        c.trustedComputer.clear();
        c.trustedUser.clear();
    }
}

} // namespace

HRESULT CPackageHandler::handleHandshakeRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleHandshakeRequest)";
    // Whatever this handshake ends in, the one before it no longer counts.
    c.accepted = false;
    CPayloadReader in(package.payload);
    _DUVA_HOST_ITEM host;
    if (FAILED(CDataPacker::unpackString(in, host.hostName)) || FAILED(CDataPacker::unpackString(in, host.userName)) ||
        FAILED(CDataPacker::unpackGuid(in, host.guid)))
        return report(c, package.type, kMethod, E_INVALIDARG);
    // Names that would reach Config.dvu, the question to the user and the restore store.
    if (!isAcceptableComputerName(host.hostName) || !isAcceptableClientName(host.userName) || isNullGuid(host.guid))
        return report(c, package.type, kMethod, E_INVALIDARG);
    std::uint16_t port = 0;
    const WireEndpoint on{*c.socket, probe()};
    HRESULT hr = NetworkHelper::getPeerName(on, host.ip, port);
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);

    // Counted from the question to the answer's send, so a stop lets the answer out.
    {
        std::lock_guard<std::mutex> hold(m_answeringMutex);
        ++m_answering;
    }
    struct Answered {
        CPackageHandler& self;
        ~Answered() {
            {
                std::lock_guard<std::mutex> hold(self.m_answeringMutex);
                --self.m_answering;
            }
            self.m_answeringDone.notify_all();
        }
    } answered{*this};
    // A question to the user goes when the connection does, or unanswered after its time.
    auto question = std::make_shared<ConnectQuestion>();
    const std::uint64_t watched = m_watch && c.fd >= 0 ? m_watch->watch(c.fd, question) : 0;
    // Without anyone to answer, nobody connects.
    const int answer = m_answerer ? m_answerer->onConnectRequest(host, *question) : 1;
    if (watched != 0) m_watch->unwatch(watched);
    if (answer < 0) return report(c, package.type, kMethod, static_cast<HRESULT>(answer));
    const bool accepted = answer != 1 && m_admission.accept(c.id, host.guid);
    LOG_INF(kMethod, u"Handshake from %s: computer %s, user %s: %s", host.ip, host.hostName, host.userName,
            accepted ? u"accepted" : u"denied");
    if (accepted) {
        bindToTrustedEntry(m_answerer, host.guid, c);
        nameRestoreFolder(c);
    }
    c.accepted = accepted;
    CDataPacker reply;
    hr = reply.packByte(accepted ? 1 : 0);
    return replyOrReport(c, package.type, kMethod, hr, PKG_HANDSHAKE_REPLY, reply);
}

HRESULT CPackageHandler::handleAddRestoreSizeRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleAddRestoreSizeRequest)";
    CPayloadReader in(package.payload);
    std::u16string computer, user;
    std::uint64_t bytes = 0;
    std::int32_t subtract = 0;
    HRESULT hr = readSizeNames(in, c, computer, user);
    if (SUCCEEDED(hr) && (!in.readUInt64(bytes) || !in.readInt32(subtract))) hr = E_INVALIDARG;
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    {
        // Read, change and write as one unit, so no connection's addition is lost.
        std::lock_guard<std::mutex> hold(m_restoreSizeMutex);
        std::uint64_t current = 0;
        // A client that has kept nothing here yet starts from 0.
        if (FAILED(CRestorePoint::getCurrentSize(computer, user, current))) current = 0;
        std::uint64_t next;
        if (subtract)
            next = bytes > current ? 0 : current - bytes;
        else
            next = bytes > UINT64_MAX - current ? UINT64_MAX : current + bytes;
        hr = CRestorePoint::setCurrentSize(computer, user, next);
    }
    return replyOrReport(c, package.type, kMethod, hr, PKG_ADD_RESTORE_SIZE_REPLY);
}

HRESULT CPackageHandler::handleGetRestoreSizeRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleGetRestoreSizeRequest)";
    CPayloadReader in(package.payload);
    std::u16string computer, user;
    HRESULT hr = readSizeNames(in, c, computer, user);
    std::uint64_t bytes = 0;
    if (SUCCEEDED(hr)) hr = CRestorePoint::getCurrentSize(computer, user, bytes);
    if (FAILED(hr)) return report(c, package.type, kMethod, hr);
    CDataPacker reply;
    hr = reply.packUInt64(bytes);
    return replyOrReport(c, package.type, kMethod, hr, PKG_GET_RESTORE_SIZE_REPLY, reply);
}

HRESULT CPackageHandler::handleGetRestoreRootRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleGetRestoreRootRequest)";
    std::u16string root;
    HRESULT hr = CRestorePoint::getSrvRestoreRoot(root);
    CDataPacker reply;
    if (SUCCEEDED(hr)) hr = reply.packString(root);
    return replyOrReport(c, package.type, kMethod, hr, PKG_GET_RESTORE_ROOT_REPLY, reply);
}

HRESULT CPackageHandler::handleDeleteRecursiveFolderRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleDeleteRecursiveFolderRequest)";
    std::u16string path, own;
    if (FAILED(readPath(package, path))) return report(c, package.type, kMethod, E_INVALIDARG);
    // Only below the client's own folder of the restore store, never that folder or the root;
    // and only there when the delete acts.
    GuardedPath guarded;
    if (FAILED(clientRestoreFolder(c, own)) || FAILED(c.guard.guard(path, {own}, PathUse::Write, guarded)))
        return report(c, package.type, kMethod, E_ACCESSDENIED);
    platform::fs::RootFolder root;
    HRESULT hr = platform::fs::RootFolder::open(guarded.root, root);
    if (SUCCEEDED(hr)) {
        hr = CRestorePoint::removeFolderTree(root, guarded.relative);
    } else if (hr == E_PATH_NOT_FOUND) {
        hr = S_OK;   // the client has nothing here yet: nothing to delete
    }
    return replyOrReport(c, package.type, kMethod, hr, PKG_DELETE_RECURSIVE_FOLDER_REPLY);
}

HRESULT CPackageHandler::handleCheckRestoreFolderExistRequest(ServerConnection& c, const _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CPackageHandler::handleCheckRestoreFolderExistRequest)";
    std::u16string path, own, resolved;
    if (FAILED(readPath(package, path))) return report(c, package.type, kMethod, E_INVALIDARG);
    if (FAILED(clientRestoreFolder(c, own)) || FAILED(c.guard.guard(path, {own}, PathUse::Read, resolved)))
        return report(c, package.type, kMethod, E_ACCESSDENIED);
    struct stat st{};
    CDataPacker reply;
    HRESULT hr = reply.packInt32(::stat(platform::toUtf8(resolved).c_str(), &st) == 0 ? 1 : 0);
    return replyOrReport(c, package.type, kMethod, hr, PKG_CHECK_RESTORE_FOLDER_EXIST_REPLY, reply);
}
