/*
 * Translates two families of failure codes into Winsock numbers by plain switches without state.
 * Socket errnos get their direct counterpart and otherwise fall back to the general errno table.
 * Look-up codes have a switch of their own, which hands over to the errno one when the resolver
 * blames a system call.
 */
#include "platform/net/SocketError.h"

#include <cerrno>
#include <netdb.h>

#include "platform/error/Win32Error.h"

namespace platform::net {

std::uint32_t win32FromSocketErrno(int err) {
    switch (err) {
    case EBADF: return win32::WSAEBADF;
    case EACCES: return win32::WSAEACCES;
    case EFAULT: return win32::WSAEFAULT;
    case EINVAL: return win32::WSAEINVAL;
    case EMFILE: return win32::WSAEMFILE;
    case EWOULDBLOCK: return win32::WSAEWOULDBLOCK;
    case EINPROGRESS: return win32::WSAEINPROGRESS;
    case EALREADY: return win32::WSAEALREADY;
    case ENOTSOCK: return win32::WSAENOTSOCK;
    case EDESTADDRREQ: return win32::WSAEDESTADDRREQ;
    case EMSGSIZE: return win32::WSAEMSGSIZE;
    case EPROTONOSUPPORT: return win32::WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return win32::WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return win32::WSAEAFNOSUPPORT;
    case EADDRINUSE: return win32::WSAEADDRINUSE;
    case EADDRNOTAVAIL: return win32::WSAEADDRNOTAVAIL;
    case ENETDOWN: return win32::WSAENETDOWN;
    case ENETUNREACH: return win32::WSAENETUNREACH;
    case ENETRESET: return win32::WSAENETRESET;
    case ECONNABORTED: return win32::WSAECONNABORTED;
    case ECONNRESET: return win32::WSAECONNRESET;
    case ENOBUFS: return win32::WSAENOBUFS;
    case EISCONN: return win32::WSAEISCONN;
    case ENOTCONN: return win32::WSAENOTCONN;
    // Linux reports a write on a connection already shut down for sending as EPIPE, so it shares
    // the number of ESHUTDOWN.
    case EPIPE:
    case ESHUTDOWN: return win32::WSAESHUTDOWN;
    case ETIMEDOUT: return win32::WSAETIMEDOUT;
    case ECONNREFUSED: return win32::WSAECONNREFUSED;
    case EHOSTDOWN: return win32::WSAEHOSTDOWN;
    case EHOSTUNREACH: return win32::WSAEHOSTUNREACH;
    case EINTR: return win32::WSAEINTR;
    // Whatever has no case of its own, such as ENOENT, is left to the general errno table.
    default: return win32FromErrno(err);
    }
}

std::uint32_t win32FromLookupError(int eai, int err) {
    switch (eai) {
    case 0: return win32::ERROR_SUCCESS;
    case EAI_NONAME: return win32::WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return win32::WSATRY_AGAIN;
    case EAI_FAIL: return win32::WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA: return win32::WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return win32::WSANO_DATA;
#endif
    case EAI_FAMILY: return win32::WSAEAFNOSUPPORT;
    case EAI_MEMORY: return win32::ERROR_NOT_ENOUGH_MEMORY;
    // Only here does `err` count: the reason is in errno, which the caller must save right after
    // the look-up. EAI_SYSTEM with ECONNREFUSED gives WSAECONNREFUSED.
    case EAI_SYSTEM: return win32FromSocketErrno(err);
    // An unlisted code reads as a lasting failure, unlike EAI_AGAIN, which invites a retry.
    default: return win32::WSANO_RECOVERY;
    }
}

} // namespace platform::net
