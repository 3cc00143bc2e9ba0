#pragma once
// The client windows' own records of a task: the main window's entry per task row, the
// settings the task dialog edits and the options the options sheet edits. The UI manager
// converts them to and from the engine's task record. Times are seconds since 1970.
#include <cstdint>
#include <string>

#include "common/records/FolderIcon.h"
#include "common/records/TaskData.h"

class ITaskRow;

struct _UI_TASK_OPTIONS {
    std::int32_t useDefaultActions = 0;   // 0: ask before each deletion and overwrite
    std::int32_t deleteRedundant = 0;
    std::int32_t overwriteNewer = 0;
    std::int32_t keepRestorePoints = 0;
    std::int32_t scheduleOn = 0;
    std::int32_t dayInterval = 0;
    std::int64_t scheduleStartDate = 0;
    std::int32_t onceADay = 0;
    std::int64_t timeOfDay = 0;           // its local hour, minute and second count
    std::int32_t nameFilterOn = 0;
    std::u16string patternList;           // files: patterns separated by ";"; mail: one subject
    std::int32_t dateFilterOn = 0;
    std::int32_t lowerBoundOn = 0;
    std::int64_t lowerDate = 0;
    std::int32_t upperBoundOn = 0;
    std::int64_t upperDate = 0;
    std::int32_t attributeFilterOn = 0;
    std::int32_t attributeMask = 0;       // 1 read-only, 2 hidden, 4 system
    std::int32_t senderFilterOn = 0;
    std::u16string senderList;            // separated by ";"

    friend bool operator==(const _UI_TASK_OPTIONS&, const _UI_TASK_OPTIONS&) = default;
};

struct _UI_TASK_INFO {
    std::int32_t dataType = 0;            // 1 files, 2 mail
    std::int32_t transferType = 0;        // 1 local, 2 remote
    std::u16string taskName;
    std::int32_t taskNo = 0;
    std::int32_t enabled = 0;
    std::u16string folder1;
    std::u16string folder2;
    std::int32_t direction = 0;           // 1 both ways, 2 Folder 1 to 2, 3 Folder 2 to 1
    _UI_TASK_OPTIONS options;
    std::int32_t folder1Kind = static_cast<std::int32_t>(kFolderKindNone);
    std::int32_t folder2Kind = static_cast<std::int32_t>(kFolderKindNone);
    _FOLDER_ICON folder2Icon;

    friend bool operator==(const _UI_TASK_INFO&, const _UI_TASK_INFO&) = default;
};

struct _UI_TASK_ENTRY {
    ITaskRow* row = nullptr;              // the task's row; null until the main window made it
    std::int64_t lastSyncTime = 0;        // UI_TIME_NEVER when the task never ran
    std::int64_t modifyTime = 0;          // when the task's folders last changed
    std::int32_t itemsCompleted = 0;
    _UI_TASK_INFO info;

    friend bool operator==(const _UI_TASK_ENTRY&, const _UI_TASK_ENTRY&) = default;
};

// Options as a task dialog or an options sheet starts them when nothing was set: a day
// interval of 1, every date and the time of day `now`, everything else off and empty.
_UI_TASK_OPTIONS defaultTaskOptions(std::int64_t now);
