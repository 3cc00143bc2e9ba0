#pragma once
// Control ids of the main window (template 102), a task row (template 143) and the about box
// (template 139), and the values their logic works with.
#include <cstddef>
#include <cstdint>

namespace main_window {

enum : std::int32_t {
    IDC_TITLE = 1020,
    IDC_DESC = 1021,
    IDC_COL_ACTIVE = 1098,
    IDC_COL_FOLDER1 = 1158,
    IDC_COL_TYPE = 1099,
    IDC_COL_FOLDER2 = 1159,
    IDC_COL_STATUS = 1100,
    IDC_ROWS = 1085,
    IDC_WELCOME = 1266,
    IDC_LOGO = 1156,
    IDC_ADD_TASK = 1039,
    IDC_HELP = 1191,
    IDC_FOOTER_MIDDLE = 1019,
    IDC_PREVIEW = 1121,
    IDC_START_STOP = 1004,
};

// Items of the header band's menu.
enum : int { ID_MENU_ABOUT = 2001, ID_MENU_HELP = 2002 };

// The named states setState knows.
enum : std::int32_t {
    STATE_IDLE = 0,
    STATE_SYNCING = 1,
    STATE_FINISHED = 3,
    STATE_CLOSING = 5,
    STATE_SCHEDULED = 6,
};

// Add Task is refused from this many tasks on.
constexpr std::size_t kMaxTasks = 20;

} // namespace main_window

namespace task_row {

enum : std::int32_t {
    IDC_NAME = 1086,
    IDC_NAME1 = 1160,
    IDC_NAME2 = 1161,
    IDC_PATH1 = 1088,
    IDC_PATH2 = 1090,
    IDC_STATUS = 1091,
    IDC_DATE = 1092,
    IDC_COUNT = 1093,
    IDC_PROGRESS = 1010,
    IDC_ICON1 = 1163,
    IDC_ICON2 = 1165,
    IDC_MAIL1 = 1396,
    IDC_MAIL2 = 1397,
    IDC_ARROW_1_TO_2 = 1164,
    IDC_ARROW_2_TO_1 = 1166,
    IDC_ARROW_BOTH = 1167,
    IDC_ENABLED = 1200,
    IDC_EDIT = 1283,
    IDC_REMOVE = 1191,
    IDC_RESTORE = 1192,
    IDC_LOG = 1281,
};

// Background bitmaps.
enum : std::int32_t { BACK_SELECTED = 177, BACK_ENABLED = 178, BACK_DISABLED = 179 };

// Task-name colours.
constexpr std::uint32_t kEnabledNameColor = 0xFFFFFF;
constexpr std::uint32_t kDisabledNameColor = 0xC8C8C8;
inline std::uint32_t nameColor(bool enabled) { return enabled ? kEnabledNameColor : kDisabledNameColor; }

// The progress refresh while the task runs.
constexpr int kProgressTimerMs = 100;

} // namespace task_row

namespace about_box {

enum : std::int32_t { IDC_VERSION = 1084, IDC_NOTICE = 1157, IDC_OK = 1, IDC_LOGO = 1202, IDC_FOOTER_FILLER = 1203 };

} // namespace about_box
