#pragma once
// The sending end: a message (a registered message name) for the window of a class, and the
// receiver's answer, given once its handler ran.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ipc {

// Sends `message` to the window of `className` in the runtime folder (or in `folder`) and
// waits up to `timeoutMs` for the answer. Returns 0 (and the handler's answer in `answer`),
// 2 at once when no window of the class exists, 1460 when no answer came in time, 109 when
// the receiver closed without answering (it refused us), 87 for an empty or overlong text.
std::uint32_t sendClassMessage(std::u16string_view className, std::u16string_view message, std::uint32_t timeoutMs,
                               std::uint32_t* answer = nullptr);
std::uint32_t sendClassMessage(const std::string& folder, std::u16string_view className, std::u16string_view message,
                               std::uint32_t timeoutMs, std::uint32_t* answer = nullptr);

} // namespace platform::ipc
