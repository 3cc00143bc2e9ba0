#pragma once
// One synchronisation task as the engine, the task store and the windows hold it. Times are
// signed seconds since 1970-01-01 UTC; 0 means not known. Copies copy every field, the row
// link and the row's window included; neither is ever stored.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/records/FolderIcon.h"
#include "platform/window/WindowHandle.h"

class CInterfaceItemDlg;  // the task's row window, which the engine reports progress to

// Direction, data type and transfer type values as stored.
enum : std::uint32_t {
    SYNC_DIRECTION_BOTH = 1,
    SYNC_DIRECTION_1_TO_2 = 2,
    SYNC_DIRECTION_2_TO_1 = 3,
};
enum : std::uint32_t { DATA_TYPE_FILE = 1, DATA_TYPE_EMAIL = 2 };
enum : std::uint32_t { TRANSFER_TYPE_LOCAL = 1, TRANSFER_TYPE_REMOTE = 2 };

// The attribute bits of the attribute mask.
enum : std::uint32_t { TASK_ATTRIB_READONLY = 1, TASK_ATTRIB_HIDDEN = 2, TASK_ATTRIB_SYSTEM = 4 };

// A folder kind that means none (file tasks) or not determined.
constexpr std::uint32_t kFolderKindNone = 14;

// The longest task name the task dialog accepts.
constexpr std::size_t kMaxTaskNameLength = 50;

struct _DUVA_TASK_OPTIONS {
    std::uint32_t nameFilterOn = 0;
    std::uint32_t dateFilterOn = 0;
    std::uint32_t lowerBoundOn = 0;
    std::uint32_t upperBoundOn = 0;
    std::int64_t lowerDate = 0;
    std::int64_t upperDate = 0;
    std::u16string patternList;      // file tasks: ";"-separated patterns; mail tasks: one subject
    std::u16string secondText;       // stored and read, set by nothing
    std::uint32_t attributeFilterOn = 0;
    std::uint32_t secondNumber = 0;  // stored and read, set by nothing
    std::uint32_t attributeMask = 0;
    std::uint32_t senderFilterOn = 0;
    std::u16string senderList;       // ";"-separated

    friend bool operator==(const _DUVA_TASK_OPTIONS&, const _DUVA_TASK_OPTIONS&) = default;
};

struct _DUVA_TASK_DATA {
    std::uint32_t taskNo = 0;
    std::int64_t modifyTime = 0;             // when the task's folders last changed
    CInterfaceItemDlg* rowLink = nullptr;    // memory only; the window thread's
    // Memory only: the row's window, where the engine posts the task's messages. A post to a
    // row that is gone fails; the engine never touches the row itself.
    platform::window::WindowHandle rowWindow;
    std::int64_t lastSyncTime = 0;
    std::uint32_t itemsCompleted = 0;
    std::u16string taskName;
    std::u16string folder1;
    std::u16string folder2;
    std::uint32_t direction = 0;
    std::uint32_t dataType = 0;
    std::uint32_t transferType = 0;
    std::uint32_t folder1Kind = 0;
    std::uint32_t folder2Kind = 0;
    _FOLDER_ICON folder2Icon;
    std::uint32_t enabled = 0;
    std::uint32_t useDefaultActions = 0;
    std::uint32_t deleteRedundant = 0;
    std::uint32_t overwriteNewer = 0;
    std::uint32_t keepRestorePoints = 0;
    std::uint32_t scheduleOn = 0;
    std::uint32_t dayInterval = 0;
    std::int64_t scheduleStartDate = 0;
    std::uint32_t onceADay = 0;
    std::int64_t timeOfDay = 0;              // only its local hour, minute and second count
    _DUVA_TASK_OPTIONS options;

    friend bool operator==(const _DUVA_TASK_DATA&, const _DUVA_TASK_DATA&) = default;
};
