#pragma once
// Message boxes: the window layer installs the service that shows them; the product asks
// through messageBox(). A service that cannot be called from any thread has the question run on
// the owner window's thread (a worker waits there for the answer), or on the calling thread
// when there is no owner.
#include <cstdint>
#include <string_view>

#include "platform/window/WindowHandle.h"

namespace platform::window {

constexpr std::uint32_t MB_OK = 0x0;
constexpr std::uint32_t MB_OKCANCEL = 0x1;
constexpr std::uint32_t MB_YESNO = 0x4;
constexpr std::uint32_t MB_TYPEMASK = 0xF;
constexpr std::uint32_t MB_ICONERROR = 0x10;
constexpr std::uint32_t MB_ICONQUESTION = 0x20;
constexpr std::uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr std::uint32_t MB_ICONINFORMATION = 0x40;
constexpr std::uint32_t MB_ICONMASK = 0xF0;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class IPromptService {
public:
    virtual ~IPromptService() = default;
    // Shows the box modally and returns the button pressed (IDYES, IDNO ...), 0 when it could
    // not be shown.
    virtual int messageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption,
                           std::uint32_t type) = 0;
    // True when messageBox may be called on any thread: the service then reaches the owner's
    // thread itself, and the calling thread blocks until the box is answered.
    virtual bool callableFromAnyThread() const { return false; }
};

// The process's service (null: none installed). Install it before any worker asks.
void setPromptService(IPromptService* service);
IPromptService* promptService();

// 0 when no service is installed, or when the owner window is gone or its thread ended before
// the box could be shown.
int messageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption, std::uint32_t type);

} // namespace platform::window
