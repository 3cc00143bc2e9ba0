#pragma once
// How much a server's reply may make this client hold. A reply whose declared length is more
// than its kind of reply needs is refused before its bytes are read; a list reply may hold
// a share's whole tree, so its bytes and the items made from them together are bounded by a
// budget that the machine's memory sets. Either refusal is 0x80070008 and ends the connection.
#include <cstdint>

#include "platform/error/HResult.h"

namespace reply_bound {

// The code of a reply that is more than this client holds.
constexpr HRESULT kTooLarge = hresultFromWin32(win32::ERROR_NOT_ENOUGH_MEMORY);

// Every reply that is no list carries a few numbers and paths.
constexpr std::uint32_t kMaxPlainReply = 1u << 20;

// A quarter of the machine's memory, at least 64 MiB.
std::uint64_t defaultListBudget();

// The longest payload the packet reader may take for a bound in bytes.
std::uint32_t replyLength(std::uint64_t bound);

} // namespace reply_bound
