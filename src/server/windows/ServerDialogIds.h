#pragma once
// The controls of the sharing server's windows, and its window and menu messages.
#include <cstdint>

#include "platform/window/Message.h"

namespace server_dialog {

// The main window (template 102).
enum : std::int32_t {
    IDC_MAIL = 1001,
    IDC_FOLDERS = 1003,
    IDC_ADD = 1004,
    IDC_REMOVE = 1005,
    IDC_GUIDE = 1011,
    IDC_PICTURE_TOP = 1012,
    IDC_APPLY = 1027,
    IDC_CANCEL = 1028,
    IDC_OPTION = 1035,
    IDC_HELP = 1036,
    IDC_FOLDER_HEADING = 1050,
    IDC_FOLDER_GUIDE = 1051,
    IDC_MAIL_HEADING = 1052,
    IDC_ICON = 1060,
    IDC_PICTURE_SIDE = 1061,
    IDC_TITLE = 1067,
    IDC_MAIL_GUIDE = 1074,
    IDC_FOOTER_MIDDLE = 1075,
    IDC_OK = 1,
};

// The notification menu's commands and the system menu's.
enum : std::int32_t {
    ID_MENU_SETTINGS = 32775,
    ID_MENU_ABOUT = 32777,
    ID_MENU_EXIT = 32778,
    ID_SYS_ABOUT = 0x10,
    ID_SYS_HELP = 0x20,
};

constexpr std::uint32_t WM_TRAY_NOTIFY = platform::window::WM_USER + 100;

// The connection request (template 137).
namespace request {
enum : std::int32_t {
    IDC_ACCEPT = 1,
    IDC_DENY = 2,
    IDC_TRUST = 1006,
    IDC_GUIDE = 1022,
    IDC_HOST_LABEL = 1029,
    IDC_IP_LABEL = 1030,
    IDC_HOST = 1032,
    IDC_IP = 1033,
    IDC_USER_LABEL = 1063,
    IDC_USER = 1064,
    IDC_FOOTER_MIDDLE = 1065,
};
} // namespace request

// The Options dialog (template 140).
namespace options {
enum : std::int32_t {
    IDC_OK = 1,
    IDC_CANCEL = 2,
    IDC_HOSTS = 1007,
    IDC_REMOVE = 1008,
    IDC_AUTORUN = 1010,
    IDC_TRUST_LABEL = 1054,
    IDC_PORT = 1069,
    IDC_PORT_LABEL = 1070,
    IDC_FOOTER_MIDDLE = 1071,
};
constexpr int kPortDigits = 4;
} // namespace options

// The about box (template 100).
namespace about {
enum : std::int32_t {
    IDC_OK = 1,
    IDC_PICTURE = 1056,
    IDC_VERSION = 1057,
    IDC_NOTICE = 1058,
};
} // namespace about

} // namespace server_dialog
