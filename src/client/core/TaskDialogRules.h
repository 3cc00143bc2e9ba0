#pragma once
// The task dialog's checks of a task name and of a mail task's folder kinds. Each check gives
// the UI-string key of its message, or an empty key when the value passes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A character a task name cannot hold: / : * ? < > | " \ or a control character (a line
// feed would break the task file). DLG_TASKINFO_MSG_TASKNAME3.
std::u16string_view taskNameCharacterKey(std::u16string_view name);
// The name equals one in use, exactly (names differing in case are different tasks).
// DLG_TASKINFO_MSG_TASKNAME4.
std::u16string_view taskNameInUseKey(std::u16string_view name, const std::vector<std::u16string>& inUse);
// Empty: TASKNAME1; over 50 characters: TASKNAME2; a name the task store cannot keep as a file
// ("." or ".."): TASKNAME3.
std::u16string_view taskNameLengthKey(std::u16string_view name);
// White space at both ends removed.
std::u16string trimTaskName(std::u16string_view name);

// Whether two mail folders can be paired: none may be undetermined (14); mail kinds 2 to 7
// pair among themselves; kinds 8 to 12 (calendar, contacts, journal, notes, tasks) only with
// the same kind; any other kind pairs with anything.
bool mailKindsMatch(std::int32_t kind1, std::int32_t kind2);
