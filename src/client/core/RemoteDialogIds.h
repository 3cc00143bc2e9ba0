#pragma once
// The remote folder dialog (template 236): its controls and the messages its connect thread
// and the server search post to it.
#include <cstdint>

#include "platform/window/Message.h"

namespace remote_dialog {

enum : std::int32_t {
    IDC_RADIO_SELECT = 1006,    // mode 0: a listed PC
    IDC_RADIO_INPUT = 1007,     // mode 1: a typed address
    IDC_SERVER_LIST = 1041,
    IDC_REFRESH = 1192,
    IDC_CANCEL = 1261,
    IDC_SETUP = 1263,
    IDC_FOOTER_MIDDLE = 1264,
    IDC_CONNECT = 1276,
    IDC_ADDRESS = 1301,
    IDC_SEPARATOR = 1302,
    IDC_GUIDE = 1303,
    IDC_TEXT_SELECT = 1402,
    IDC_TEXT_INPUT = 1403,
};

// wParam: the text to show (a ConnectFailure), lParam 0.
constexpr std::uint32_t WM_REMOTE_CONNECT_FAILED = platform::window::WM_USER + 100;
// wParam 1 when a folder was chosen, else 0.
constexpr std::uint32_t WM_REMOTE_BROWSE_DONE = platform::window::WM_USER + 101;
// Servers found by the search wait in the dialog's queue of finds.
constexpr std::uint32_t WM_REMOTE_HOST_FOUND = platform::window::WM_USER + 102;

} // namespace remote_dialog
