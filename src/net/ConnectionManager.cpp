// Connecting, the exchange every request shares, and the handshake.
#include "net/ConnectionManager.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "common/settings/SettingsPath.h"
#include "net/HostDiscovery.h"
#include "net/LocalNames.h"
#include "net/NetworkHelper.h"
#include "platform/error/Win32Error.h"
#include "platform/folders/KnownFolders.h"
#include "platform/fs/FileInfo.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"
#include "wire/DataPacker.h"
#include "wire/PackageTypes.h"

namespace {

// handshakeToServer joins both names onto the settings path, so the identity lives in
// Host/User.hst below it.
constexpr const char16_t* kIdentityFolder = u"Host";
constexpr const char16_t* kIdentityFile = u"User.hst";

// The identity is a credential: its folder is the user's alone.
HRESULT makePrivateFolder(const std::u16string& folder) {
    const std::string native = platform::toUtf8(folder);
    if (int err = platform::createFolderTree(native, 0700)) return platform::hresultFromErrno(err);
    // The mode given at creation is subject to the umask, and the folder may be left from an
    // earlier run, so the mode is set once more on the finished folder.
    if (::chmod(native.c_str(), 0700) != 0) return platform::hresultFromErrno(errno);
    return S_OK;
}

} // namespace

CConnectionManager::CConnectionManager(ConnectionSeams seams) : seams_(std::move(seams)) {}

CConnectionManager::~CConnectionManager() = default;

// A probe given through the seams wins over the one the whole process shares; each exchange puts
// the result into its WireEndpoint.
ILivenessProbe& CConnectionManager::_probe() const { return seams_.probe ? *seams_.probe : processLivenessProbe(); }

HRESULT CConnectionManager::connectToServer(std::u16string host, std::uint16_t port, std::int32_t isIP) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::connectToServer)";
    // A dotted address goes to the socket as it was given; only a name is replaced by the lookup
    // below.
    std::u16string ip = host;
    if (!isIP) {
        platform::net::IHostResolver& resolver = seams_.resolver ? *seams_.resolver : platform::net::systemResolver();
        HRESULT hr = NetworkHelper::convertHostnametoIP(host, ip, resolver);
        if (FAILED(hr)) {
            // A server that the name service does not know may still answer discovery by name.
            HRESULT found = seams_.findByDiscovery ? seams_.findByDiscovery(host, port, ip)
                                                   : discoverHostAddress(host, port, ip);
            // When both ways fail, the caller gets the failure of the name lookup, not that of the
            // discovery.
            if (FAILED(found)) return LOG_FAILED(kMethod, hr);
        }
    }
    HRESULT hr = socket_.connectToServer(ip, port);
    if (FAILED(hr)) {
        // A failed connect also ends the session of any earlier connection, so a later request
        // cannot bring the former server back.
        session_.end();
        return LOG_FAILED(kMethod, hr);
    }
    // The session starts only once the socket is connected, and it gets the resolved address, not
    // the name the caller passed.
    session_.begin(ip, port);
    ++connections_;
    return S_OK;
}

// Takes no exchange lock, because it must be able to interrupt a request that holds it. The
// session ends before the socket closes: in the other order, a request woken by the close could
// still find a session that allows the connection to be made again.
void CConnectionManager::disconnect() {
    session_.end();
    socket_.close();
}

HRESULT CConnectionManager::getLocalNames(LocalNames& names) const {
    HRESULT hr = seams_.localNames ? seams_.localNames(names) : readLocalNames(names);
    return FAILED(hr) ? LOG_FAILED(u" (CConnectionManager::getLocalNames)", hr) : S_OK;
}

// Sends one package without reading a reply. The lock is let go on return, so a caller that pairs
// this with recvFromServer while other threads use the manager must keep hold() across both calls.
HRESULT CConnectionManager::sendToServer(const std::uint8_t* payload, std::uint8_t type, std::uint32_t length) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::sendToServer)";
    std::lock_guard<std::recursive_mutex> one(exchange_);
    HRESULT none = S_OK;
    // The shared pointer keeps the socket object alive for this exchange, even if the manager
    // moves on to another one meanwhile.
    auto socket = _connection(none);
    if (!socket) return LOG_FAILED(kMethod, none);
    WireEndpoint ep{*socket, _probe()};
    HRESULT hr = NetworkHelper::sendPackage(ep, type, payload, length);
    if (FAILED(hr)) {
        _closeAfter(socket, hr);
        return LOG_FAILED(kMethod, hr);
    }
    return S_OK;
}

HRESULT CConnectionManager::recvFromServer(std::int32_t limit, HRESULT& serverResult, _PACKAGE& package) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::recvFromServer)";
    std::lock_guard<std::recursive_mutex> one(exchange_);
    HRESULT none = S_OK;
    auto socket = _connection(none);
    if (!socket) return LOG_FAILED(kMethod, none);
    WireEndpoint ep{*socket, _probe()};
    // The type of the reply is not known beforehand here, so the largest bound, that of a list,
    // applies. What the server reports goes into serverResult and is left to the caller to judge.
    HRESULT hr = NetworkHelper::recvPackage(package, ep, serverResult, limit, reply_bound::replyLength(_listBudget()),
                                            reply_bound::kTooLarge);
    if (FAILED(hr)) {
        _closeAfter(socket, hr);
        return LOG_FAILED(kMethod, hr);
    }
    return S_OK;
}

std::uint64_t CConnectionManager::_listBudget() const {
    // A budget of 0 in the seams means that none was set, and the default is used.
    return seams_.listBudget ? seams_.listBudget : reply_bound::defaultListBudget();
}

HRESULT CConnectionManager::_request(const char16_t* method, std::uint8_t request, std::uint8_t replyType,
                                     std::size_t minLength, const PayloadFiller& fill, const ReplyReader& read,
                                     std::int32_t limit, std::uint64_t maxLength) {
    CDataPacker payload;
    // Packing comes before the lock and the socket, so input that cannot be packed fails without
    // touching the connection or waiting for another thread. Without a filler the payload stays
    // empty.
    if (fill) RETURN_IF_FAILED(method, fill(payload));
    std::lock_guard<std::recursive_mutex> one(exchange_);
    // One socket for the whole exchange: a connect or close meanwhile cannot mix two connections.
    HRESULT none = S_OK;
    auto socket = _connection(none);
    if (!socket) return LOG_FAILED(method, none);
    WireEndpoint ep{*socket, _probe()};
    HRESULT hr = NetworkHelper::sendPackage(ep, request, payload.data(), payload.length());
    if (FAILED(hr)) {
        _closeAfter(socket, hr);
        return LOG_FAILED(method, hr);
    }
    // The lock is still held while the reply is read; otherwise another thread's request could
    // take this reply as its own.
    return _reply(method, socket, replyType, minLength, read, limit, maxLength);
}

HRESULT CConnectionManager::_reply(const char16_t* method, const std::shared_ptr<platform::net::ISocket>& socket,
                                   std::uint8_t replyType, std::size_t minLength, const ReplyReader& read,
                                   std::int32_t limit, std::uint64_t maxLength) {
    WireEndpoint ep{*socket, _probe()};
    _PACKAGE reply;
    HRESULT server = S_OK;
    const std::uint32_t longest = reply_bound::replyLength(maxLength);
    HRESULT hr = NetworkHelper::recvPackage(reply, ep, server, limit, longest, reply_bound::kTooLarge);
    // Only logged here; the failure then runs on to the close at the end, since the refused bytes
    // would otherwise be taken for the start of the next reply.
    if (hr == reply_bound::kTooLarge) LOG_ERR(method, u"A reply longer than %u bytes is refused", longest);
    if (SUCCEEDED(hr) && reply.type == PKG_ERROR_REPORT) {
        // A report that carries no failure would make the request look done without its reply.
        if (FAILED(server)) return LOG_FAILED(method, server);
        hr = E_FAIL;
    }
    // Only a lower bound: with a minLength of 12, a reply of 11 bytes fails and one of 12 or more
    // goes on to the reader.
    if (SUCCEEDED(hr) && (reply.type != replyType || reply.payload.size() < minLength)) hr = E_FAIL;
    if (SUCCEEDED(hr) && read) {
        // A reply the client cannot read whole is not trusted with the next request either.
        CPayloadReader in(reply.payload);
        hr = read(in);
    }
    if (FAILED(hr)) {
        _closeAfter(socket, hr);
        return LOG_FAILED(method, hr);
    }
    return S_OK;
}

HRESULT CConnectionManager::handshakeToServer(std::int32_t& accepted) {
    constexpr const char16_t* kMethod = u" (CConnectionManager::handshakeToServer)";
    LocalNames names;
    std::u16string settings;
    RETURN_IF_FAILED(kMethod, getLocalNames(names));
    RETURN_IF_FAILED(kMethod, getDuvaSettingsPath(settings));
    const std::u16string folder = platform::path::join(settings, kIdentityFolder);
    RETURN_IF_FAILED(kMethod, makePrivateFolder(folder));
    const std::u16string path = platform::path::join(folder, kIdentityFile);
    GUID guid;
    // The first handshake on a PC creates the identity; later ones read the same GUID, which lets
    // the server know the client again.
    RETURN_IF_FAILED(kMethod, platform::fs::exists(path) ? loadHostGuid(path, guid) : saveHostGuid(path, guid));

    LOG_INF(kMethod, u"Handshake\r\n");
    std::uint8_t answer = 0;
    HRESULT hr = _request(
        kMethod, PKG_HANDSHAKE_REQUEST, PKG_HANDSHAKE_REPLY, 1,
        [&](CDataPacker& p) {
            HRESULT packed = p.packString(names.computer);
            if (SUCCEEDED(packed)) packed = p.packString(names.user);
            return SUCCEEDED(packed) ? p.packGuid(guid) : packed;
        },
        [&](CPayloadReader& in) { return in.readByte(answer) ? S_OK : E_FAIL; }, seams_.handshakeSlices);
    if (FAILED(hr)) return hr;
    // The byte is taken as signed: 1 stays 1, while 0xFF becomes -1. Only 1 counts as accepted for
    // the session, and a refusal still returns S_OK, so the caller must look at `accepted` too.
    accepted = static_cast<std::int8_t>(answer);
    session_.accepted(accepted == 1);
    return S_OK;
}
