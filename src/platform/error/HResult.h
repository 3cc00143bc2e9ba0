/*
 * Defines the signed result code that the platform code returns and the numbers that go into it.
 * The sign bit carries the outcome, so a check is a plain comparison with zero. Plain Win32 and
 * Winsock numbers are positive and would read as success if returned directly, so they have to
 * pass through hresultFromWin32 first. Everything is constexpr, which lets the codes serve as
 * constants and cost nothing at run time.
 */
#pragma once
// 32-bit result codes shaped like Windows' HRESULTs, and the Win32 error numbers the product
// relies on. 0 is success, negative is failure; Win32 errors travel as 0x8007xxxx.
#include <cstdint>

using HRESULT = std::int32_t;

// The failure codes are written as unsigned hex literals because they exceed the largest int32.
// The cast keeps the bit pattern and makes the value negative: 0x80004005 becomes -2147467259.
constexpr HRESULT makeHResult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

constexpr HRESULT S_OK = 0;
// Counts as success in SUCCEEDED, so a test for hr == S_OK is stricter than SUCCEEDED(hr).
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = makeHResult(0x80004001u);
constexpr HRESULT E_POINTER = makeHResult(0x80004003u);
constexpr HRESULT E_ABORT = makeHResult(0x80004004u);
constexpr HRESULT E_FAIL = makeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = makeHResult(0x8000FFFFu);
// This code and the next two equal what hresultFromWin32 gives for Win32 numbers 5, 14 (0x0E) and
// 87 (0x57), so a converted system error compares equal to them.
constexpr HRESULT E_ACCESSDENIED = makeHResult(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = makeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = makeHResult(0x80070057u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Win32 error numbers used by the product.
namespace win32 {
constexpr std::uint32_t ERROR_SUCCESS = 0;
constexpr std::uint32_t ERROR_INVALID_FUNCTION = 1;
constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr std::uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
// Converts to 0x80070008, which is not E_OUTOFMEMORY; that one is built from number 14 below.
constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr std::uint32_t ERROR_OUTOFMEMORY = 14;
constexpr std::uint32_t ERROR_NOT_SAME_DEVICE = 17;
constexpr std::uint32_t ERROR_NO_MORE_FILES = 18;
constexpr std::uint32_t ERROR_WRITE_PROTECT = 19;
constexpr std::uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr std::uint32_t ERROR_LOCK_VIOLATION = 33;
constexpr std::uint32_t ERROR_HANDLE_EOF = 38;
constexpr std::uint32_t ERROR_HANDLE_DISK_FULL = 39;
constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr std::uint32_t ERROR_BAD_NETPATH = 53;
constexpr std::uint32_t ERROR_BAD_NET_NAME = 67;
constexpr std::uint32_t ERROR_NETNAME_DELETED = 64;
constexpr std::uint32_t ERROR_FILE_EXISTS = 80;
constexpr std::uint32_t ERROR_CANNOT_MAKE = 82;
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_BROKEN_PIPE = 109;
constexpr std::uint32_t ERROR_DISK_FULL = 112;
constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr std::uint32_t ERROR_INVALID_NAME = 123;
constexpr std::uint32_t ERROR_DIR_NOT_EMPTY = 145;
constexpr std::uint32_t ERROR_BAD_PATHNAME = 161;
constexpr std::uint32_t ERROR_BUSY = 170;
constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
constexpr std::uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr std::uint32_t ERROR_FILE_TOO_LARGE = 223;
constexpr std::uint32_t ERROR_MORE_DATA = 234;
constexpr std::uint32_t ERROR_NO_MORE_ITEMS = 259;
constexpr std::uint32_t ERROR_DIRECTORY = 267;
constexpr std::uint32_t ERROR_OPERATION_ABORTED = 995;
constexpr std::uint32_t ERROR_IO_PENDING = 997;
constexpr std::uint32_t ERROR_CANT_RESOLVE_FILENAME = 1921;
constexpr std::uint32_t ERROR_CANCELLED = 1223;
// Distinct from WSAECONNREFUSED (10061). win32FromErrno yields the Winsock number for
// ECONNREFUSED, so a comparison with this one misses it.
constexpr std::uint32_t ERROR_CONNECTION_REFUSED = 1225;
constexpr std::uint32_t ERROR_NETWORK_UNREACHABLE = 1231;
constexpr std::uint32_t ERROR_NOT_FOUND = 1168;
constexpr std::uint32_t ERROR_TIMEOUT = 1460;
constexpr std::uint32_t ERROR_NOT_A_REPARSE_POINT = 4390;
// Winsock numbers have their own range from 10000 and differ from Linux errno values: ECONNRESET
// is 104 on Linux but 10054 here. An errno therefore has to be mapped by name, not by adding an
// offset.
constexpr std::uint32_t WSAEINTR = 10004;
constexpr std::uint32_t WSAEBADF = 10009;
constexpr std::uint32_t WSAEACCES = 10013;
constexpr std::uint32_t WSAEFAULT = 10014;
constexpr std::uint32_t WSAEINVAL = 10022;
constexpr std::uint32_t WSAEMFILE = 10024;
constexpr std::uint32_t WSAEWOULDBLOCK = 10035;
constexpr std::uint32_t WSAEINPROGRESS = 10036;
constexpr std::uint32_t WSAEALREADY = 10037;
constexpr std::uint32_t WSAENOTSOCK = 10038;
constexpr std::uint32_t WSAEDESTADDRREQ = 10039;
constexpr std::uint32_t WSAEMSGSIZE = 10040;
constexpr std::uint32_t WSAEPROTONOSUPPORT = 10043;
constexpr std::uint32_t WSAEOPNOTSUPP = 10045;
constexpr std::uint32_t WSAEAFNOSUPPORT = 10047;
constexpr std::uint32_t WSAEADDRINUSE = 10048;
constexpr std::uint32_t WSAEADDRNOTAVAIL = 10049;
constexpr std::uint32_t WSAENETDOWN = 10050;
constexpr std::uint32_t WSAENETUNREACH = 10051;
constexpr std::uint32_t WSAENETRESET = 10052;
constexpr std::uint32_t WSAECONNABORTED = 10053;
constexpr std::uint32_t WSAECONNRESET = 10054;
constexpr std::uint32_t WSAENOBUFS = 10055;
constexpr std::uint32_t WSAEISCONN = 10056;
constexpr std::uint32_t WSAENOTCONN = 10057;
constexpr std::uint32_t WSAESHUTDOWN = 10058;
constexpr std::uint32_t WSAETIMEDOUT = 10060;
constexpr std::uint32_t WSAECONNREFUSED = 10061;
constexpr std::uint32_t WSAEHOSTDOWN = 10064;
constexpr std::uint32_t WSAEHOSTUNREACH = 10065;
// The name resolution results start here; win32FromErrno returns none of them.
constexpr std::uint32_t WSAHOST_NOT_FOUND = 11001;
constexpr std::uint32_t WSATRY_AGAIN = 11002;
constexpr std::uint32_t WSANO_RECOVERY = 11003;
constexpr std::uint32_t WSANO_DATA = 11004;
} // namespace win32

// A Win32 error as result code: 0x80070000 | (code & 0xFFFF); zero and values that already are
// failures pass unchanged.
constexpr HRESULT hresultFromWin32(std::uint32_t code) {
    // The signed comparison catches both pass-through cases at once: 0 stays S_OK, and 0x80004005
    // is negative as int32 and stays as it is, so converting twice does no harm. Code 10054
    // (0x2746) becomes 0x80072746. A positive code above 0xFFFF loses its upper half.
    return static_cast<HRESULT>(code) <= 0 ? static_cast<HRESULT>(code)
                                           : makeHResult(0x80070000u | (code & 0xFFFFu));
}
