/*
 * Translates failed system calls into Win32 numbers and Win32 numbers into English text. An errno
 * goes through one switch; when the path is known, ENOENT is first split by looking at the parent
 * folder on disk. The header's inline wrappers turn the resulting number into an HRESULT, and
 * systemErrorText accepts either form, so a code can be reported at any point after the mapping.
 * There is no shared state, but the path lookup makes a system call of its own and may change
 * errno.
 */
#include "platform/error/Win32Error.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "platform/text/Utf.h"

namespace platform {

// Several errno values share one Win32 number, so the mapping cannot be reversed. File errors map
// to the low Win32 numbers, while most connection errors map to the Winsock range, which decides
// the text systemErrorText later picks.
std::uint32_t win32FromErrno(int err, ExistsAs exists) {
    switch (err) {
    case 0: return win32::ERROR_SUCCESS;
    case ENOENT: return win32::ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return win32::ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return win32::ERROR_ACCESS_DENIED;
    case EROFS: return win32::ERROR_WRITE_PROTECT;
    // The enumerators' values are themselves the Win32 numbers 80 and 183, so the cast is the
    // whole mapping. A new enumerator must keep to that.
    case EEXIST: return static_cast<std::uint32_t>(exists);
    case ENOTEMPTY: return win32::ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return win32::ERROR_DISK_FULL;
    case ENAMETOOLONG: return win32::ERROR_FILENAME_EXCED_RANGE;
    case EBUSY:
    // ETXTBSY, a running program's file opened for writing, is treated like a file in use.
    case ETXTBSY: return win32::ERROR_SHARING_VIOLATION;
    case EINVAL: return win32::ERROR_INVALID_PARAMETER;
    // Windows also answers an attempt to open a folder as a file with access denied, so this joins
    // EACCES rather than getting a number of its own.
    case EISDIR: return win32::ERROR_ACCESS_DENIED;
    case EXDEV: return win32::ERROR_NOT_SAME_DEVICE;
    case EMFILE:
    case ENFILE: return win32::ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return win32::ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return win32::ERROR_INVALID_HANDLE;
    case EFBIG: return win32::ERROR_FILE_TOO_LARGE;
    // Besides a loop of links, open with O_NOFOLLOW reports ELOOP when the last component is a
    // link.
    case ELOOP: return win32::ERROR_CANT_RESOLVE_FILENAME;
    // On Linux this is the same value as EAGAIN, which a non-blocking lock attempt returns. It is
    // read as a file lock conflict, so a socket that would block also comes out as 33 and not as
    // WSAEWOULDBLOCK.
    case EWOULDBLOCK: return win32::ERROR_LOCK_VIOLATION;
    case EPIPE: return win32::ERROR_BROKEN_PIPE;
    case ECANCELED: return win32::ERROR_CANCELLED;
    case ETIMEDOUT: return win32::WSAETIMEDOUT;
    case ECONNREFUSED: return win32::WSAECONNREFUSED;
    case ECONNRESET: return win32::WSAECONNRESET;
    case ECONNABORTED: return win32::WSAECONNABORTED;
    case ENETUNREACH: return win32::WSAENETUNREACH;
    case EHOSTUNREACH: return win32::WSAEHOSTUNREACH;
    case EADDRINUSE: return win32::WSAEADDRINUSE;
    case EINTR: return win32::WSAEINTR;
    // ENOTSUP has the same value on Linux; a separate case for it would not compile.
    case EOPNOTSUPP: return win32::ERROR_NOT_SUPPORTED;
    // An unlisted errno still gets a nonzero number, so it becomes the failure 0x80070001 and
    // cannot pass for success.
    default: return win32::ERROR_INVALID_FUNCTION;
    }
}

// Call it with the errno already saved, soon after the failing call: the parent is examined now,
// and a folder created or removed in between changes the answer.
std::uint32_t win32FromErrnoAt(int err, std::string_view path, ExistsAs exists) {
    if (err != ENOENT) return win32FromErrno(err, exists);
    // Trailing slashes have to go before the parent is cut off. For "/data/new/" the last slash
    // would otherwise give "/data/new", the missing entry itself, instead of "/data". A lone "/"
    // is kept.
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    // "name" has no slash and lies in the current folder, "/name" lies in the root, and "/a/b/c"
    // gives "/a/b". An empty path also ends up at ".".
    std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    struct stat st{};
    // Links are followed, so a link to a folder counts as a parent. If stat fails for any reason,
    // such as a folder that may not be searched, the answer is 3.
    if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return win32::ERROR_FILE_NOT_FOUND;
    return win32::ERROR_PATH_NOT_FOUND;
}

// Reduces both accepted forms to the plain number before the lookup, so 5 and 0x80070005 give the
// same text.
std::u16string systemErrorText(std::uint32_t code) {
    // The general failure codes have texts of their own in the system's table.
    switch (code) {
    // These are matched on the full value, before the reduction below, which would return empty
    // for them because their upper half is not 0x8007. The literals stand in place of the E_
    // constants because those are negative and cannot be case labels for an unsigned switch.
    case 0x80004001u: return ascii("Not implemented");
    case 0x80004003u: return ascii("Invalid pointer");
    case 0x80004004u: return ascii("Operation aborted");
    case 0x80004005u: return ascii("Unspecified error");
    case 0x8000FFFFu: return ascii("Catastrophic failure");
    default: break;
    }
    // 0x80070020 becomes 32, the sharing violation. Other values with the top bit set belong to
    // other facilities; their low half must not be looked up, as it could match an unrelated Win32
    // number.
    if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFFu;
    else if (code & 0x80000000u) return {};
    const char* text = nullptr;
    switch (code) {
    case win32::ERROR_SUCCESS: text = "The operation completed successfully."; break;
    case win32::ERROR_INVALID_FUNCTION: text = "Incorrect function."; break;
    case win32::ERROR_FILE_NOT_FOUND: text = "The system cannot find the file specified."; break;
    case win32::ERROR_PATH_NOT_FOUND: text = "The system cannot find the path specified."; break;
    case win32::ERROR_TOO_MANY_OPEN_FILES: text = "The system cannot open the file."; break;
    case win32::ERROR_ACCESS_DENIED: text = "Access is denied."; break;
    case win32::ERROR_INVALID_HANDLE: text = "The handle is invalid."; break;
    case win32::ERROR_NOT_ENOUGH_MEMORY: text = "Not enough memory resources are available to process this command."; break;
    case win32::ERROR_OUTOFMEMORY: text = "Not enough storage is available to complete this operation."; break;
    case win32::ERROR_NOT_SAME_DEVICE: text = "The system cannot move the file to a different disk drive."; break;
    case win32::ERROR_WRITE_PROTECT: text = "The media is write protected."; break;
    case win32::ERROR_SHARING_VIOLATION: text = "The process cannot access the file because it is being used by another process."; break;
    case win32::ERROR_LOCK_VIOLATION: text = "The process cannot access the file because another process has locked a portion of the file."; break;
    case win32::ERROR_HANDLE_EOF: text = "Reached the end of the file."; break;
    case win32::ERROR_NOT_SUPPORTED: text = "The request is not supported."; break;
    case win32::ERROR_BAD_NETPATH: text = "The network path was not found."; break;
    case win32::ERROR_NETNAME_DELETED: text = "The specified network name is no longer available."; break;
    case win32::ERROR_FILE_EXISTS: text = "The file exists."; break;
    case win32::ERROR_INVALID_PARAMETER: text = "The parameter is incorrect."; break;
    case win32::ERROR_BROKEN_PIPE: text = "The pipe has been ended."; break;
    case win32::ERROR_DISK_FULL: text = "There is not enough space on the disk."; break;
    case win32::ERROR_INVALID_NAME: text = "The filename, directory name, or volume label syntax is incorrect."; break;
    case win32::ERROR_DIR_NOT_EMPTY: text = "The directory is not empty."; break;
    case win32::ERROR_BAD_PATHNAME: text = "The specified path is invalid."; break;
    case win32::ERROR_ALREADY_EXISTS: text = "Cannot create a file when that file already exists."; break;
    case win32::ERROR_FILENAME_EXCED_RANGE: text = "The filename or extension is too long."; break;
    case win32::ERROR_FILE_TOO_LARGE: text = "The file size exceeds the limit allowed and cannot be saved."; break;
    case win32::ERROR_DIRECTORY: text = "The directory name is invalid."; break;
    case win32::ERROR_OPERATION_ABORTED: text = "The I/O operation has been aborted because of either a thread exit or an application request."; break;
    case win32::ERROR_CANCELLED: text = "The operation was canceled by the user."; break;
    case win32::ERROR_CONNECTION_REFUSED: text = "The remote computer refused the network connection."; break;
    case win32::ERROR_NETWORK_UNREACHABLE: text = "The network location cannot be reached."; break;
    case win32::ERROR_CANT_RESOLVE_FILENAME: text = "The name of the file cannot be resolved by the system."; break;
    case win32::ERROR_BAD_NET_NAME: text = "The network name cannot be found."; break;
    case win32::WSAEINTR: text = "A blocking operation was interrupted."; break;
    case win32::WSAENOTSOCK: text = "An operation was attempted on something that is not a socket."; break;
    case win32::WSAEADDRNOTAVAIL: text = "The requested address is not valid in its context."; break;
    case win32::WSAENETDOWN: text = "A socket operation encountered a dead network."; break;
    case win32::WSAENOTCONN: text = "A request to send or receive data was disallowed because the socket is not connected and (when sending on a datagram socket using a sendto call) no address was supplied."; break;
    case win32::WSAEHOSTDOWN: text = "A socket operation failed because the destination host was down."; break;
    case win32::WSAHOST_NOT_FOUND: text = "No such host is known."; break;
    case win32::WSATRY_AGAIN: text = "This is usually a temporary error during hostname resolution and means that the local server did not receive a response from an authoritative server."; break;
    case win32::WSAEADDRINUSE: text = "Only one usage of each socket address is normally permitted."; break;
    case win32::WSAENETUNREACH: text = "A socket operation was attempted to an unreachable network."; break;
    case win32::WSAECONNABORTED: text = "An established connection was aborted by the software in your host machine."; break;
    case win32::WSAECONNRESET: text = "An existing connection was forcibly closed by the remote host."; break;
    case win32::WSAETIMEDOUT: text = "A connection attempt failed because the connected party did not properly respond after a period of time."; break;
    case win32::WSAECONNREFUSED: text = "No connection could be made because the target machine actively refused it."; break;
    case win32::WSAEHOSTUNREACH: text = "A socket operation was attempted to an unreachable host."; break;
    // Having a constant in HResult.h does not imply a text: ERROR_BUSY and ERROR_TIMEOUT, for
    // example, end here.
    default: return {};
    }
    // Each case that leaves the switch has set the text, so it is not null here.
    return ascii(text);
}

} // namespace platform
