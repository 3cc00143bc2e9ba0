// The conversion between a task entry and the engine's record. The record's second text and
// second number have no counterpart and keep what the record held.
#include <type_traits>

#include "client/core/TaskRow.h"
#include "client/core/UIManager.h"

namespace {

// `to` takes `from`, a number as the other side's kind of number; `keep` unset, it is emptied.
template <class To, class From>
void assign(To& to, const From& from, bool keep) {
    if (!keep)
        to = To{};
    else if constexpr (std::is_same_v<To, From>)
        to = from;
    else
        to = static_cast<To>(from);
}

// Every field the two sides share, as f(entry's, record's, kept): the filters of one data type
// are kept only for a task of that type.
template <class Entry, class Task, class F>
void eachSharedField(Entry& entry, Task& task, bool files, bool mail, F f) {
    auto& info = entry.info;
    auto& o = info.options;
    auto& to = task.options;
    f(info.taskNo, task.taskNo, true);
    f(entry.modifyTime, task.modifyTime, true);
    f(entry.lastSyncTime, task.lastSyncTime, true);
    f(entry.itemsCompleted, task.itemsCompleted, true);
    f(info.taskName, task.taskName, true);
    f(info.folder1, task.folder1, true);
    f(info.folder2, task.folder2, true);
    f(info.direction, task.direction, true);
    f(info.dataType, task.dataType, true);
    f(info.transferType, task.transferType, true);
    f(info.enabled, task.enabled, true);
    f(info.folder1Kind, task.folder1Kind, true);
    f(info.folder2Kind, task.folder2Kind, true);
    f(info.folder2Icon, task.folder2Icon, true);
    f(o.useDefaultActions, task.useDefaultActions, true);
    f(o.deleteRedundant, task.deleteRedundant, true);
    f(o.overwriteNewer, task.overwriteNewer, true);
    f(o.keepRestorePoints, task.keepRestorePoints, true);
    f(o.scheduleOn, task.scheduleOn, true);
    f(o.dayInterval, task.dayInterval, true);
    f(o.scheduleStartDate, task.scheduleStartDate, true);
    f(o.onceADay, task.onceADay, true);
    f(o.timeOfDay, task.timeOfDay, true);
    f(o.nameFilterOn, to.nameFilterOn, true);
    f(o.patternList, to.patternList, true);
    f(o.dateFilterOn, to.dateFilterOn, true);
    f(o.lowerBoundOn, to.lowerBoundOn, true);
    f(o.upperBoundOn, to.upperBoundOn, true);
    f(o.lowerDate, to.lowerDate, true);
    f(o.upperDate, to.upperDate, true);
    f(o.attributeFilterOn, to.attributeFilterOn, files);
    f(o.attributeMask, to.attributeMask, files);
    f(o.senderFilterOn, to.senderFilterOn, mail);
    f(o.senderList, to.senderList, mail);
}

} // namespace

void CUIManager::entryToTaskData(const _UI_TASK_ENTRY& entry, _DUVA_TASK_DATA& task) {
    task.rowLink = entry.row;
    task.rowWindow = entry.row ? entry.row->getWindowHandle() : platform::window::WindowHandle{};
    const std::int32_t type = entry.info.dataType;
    eachSharedField(entry, task, type == static_cast<std::int32_t>(DATA_TYPE_FILE),
                    type == static_cast<std::int32_t>(DATA_TYPE_EMAIL),
                    [](const auto& ours, auto& theirs, bool keep) { assign(theirs, ours, keep); });
}

void CUIManager::taskDataToEntry(const _DUVA_TASK_DATA& task, _UI_TASK_ENTRY& entry) {
    // Only rows of ours are ever given to the engine as row links.
    entry.row = dynamic_cast<ITaskRow*>(task.rowLink);
    eachSharedField(entry, task, task.dataType == DATA_TYPE_FILE, task.dataType == DATA_TYPE_EMAIL,
                    [](auto& ours, const auto& theirs, bool keep) { assign(ours, theirs, keep); });
}
