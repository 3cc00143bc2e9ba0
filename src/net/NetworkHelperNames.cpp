// Host names and addresses, and the neighbour entry the liveness check renews.
#include <cerrno>

#include "common/log/DebugLog.h"
#include "net/NetworkHelper.h"
#include "platform/net/NeighbourTable.h"
#include "platform/net/SocketError.h"
#include "platform/text/Utf.h"

namespace NetworkHelper {

// Reports nothing to the caller: a failure shows only in the log.
void deleteArpEntry(std::uint32_t address) {
    int err = platform::net::deleteNeighbour(address);
    // ENOENT means there was no entry to remove, which is the state asked for, so it is not logged
    // as an error.
    if (err != 0 && err != ENOENT)
        LOG_ERR(u" (NetworkHelper::deleteArpEntry)", u"deleteArpEntry Failed, Error Code is [0x%x]",
                static_cast<unsigned>(platform::net::hresultFromSocketErrno(err)));
}

HRESULT convertHostnametoIP(const std::u16string& host, std::u16string& ip, platform::net::IHostResolver& resolver) {
    std::string name = platform::toUtf8(host);
    // One trailing newline is cut, so "alpha\n" is looked up as "alpha". A name that is empty, or
    // only that newline, gets WSAHOST_NOT_FOUND without the resolver being asked.
    if (!name.empty() && name.back() == '\n') name.pop_back();
    std::vector<std::uint32_t> addresses;
    std::uint32_t err = name.empty() ? win32::WSAHOST_NOT_FOUND : resolver.resolveIPv4(name, addresses);
    if (err != 0) {
        LOG_INF(u" (NetworkHelper::convertHostnametoIP)", u"gethostbyname Failed (Err:%d), Host name: %s",
                static_cast<int>(err), name);
        return hresultFromWin32(err);
    }
    // A lookup that succeeds with no address leaves `ip` as it was and still returns S_OK, so S_OK
    // alone does not prove that `ip` was set.
    if (addresses.empty()) return S_OK;
    ip = platform::fromUtf8(platform::net::dottedText(addresses.front()));
    LOG_INF(u" (NetworkHelper::convertHostnametoIP)", u"Target machine, hostname: %s, IP: %S", name, ip);
    return S_OK;
}

HRESULT convertIPtoHostname(const std::u16string& ip, std::u16string& host, platform::net::IHostResolver& resolver) {
    std::uint32_t address = 0;
    if (ip.empty() || ip.size() > 15 || !platform::net::parseDotted(platform::toUtf8(ip), address)) return E_FAIL;
    std::string name;
    if (std::uint32_t err = resolver.nameOfIPv4(address, name)) {
        LOG_INF(u" (NetworkHelper::convertIPtoHostname)", u"gethostbyaddr Failed (Err:%d)", static_cast<int>(err));
        return hresultFromWin32(err);
    }
    // Written only on success; on either failure above the caller's `host` is unchanged.
    host = platform::fromUtf8(name);
    return S_OK;
}

} // namespace NetworkHelper
