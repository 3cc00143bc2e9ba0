// The conversion between a task entry and the engine's record. The record's second text and
// second number have no counterpart and keep what the record held.
#include "client/core/TaskRow.h"
#include "client/core/UIManager.h"

namespace {

std::uint32_t u(std::int32_t v) { return static_cast<std::uint32_t>(v); }
std::int32_t i(std::uint32_t v) { return static_cast<std::int32_t>(v); }

} // namespace

void CUIManager::entryToTaskData(const _UI_TASK_ENTRY& entry, _DUVA_TASK_DATA& task) {
    const _UI_TASK_INFO& info = entry.info;
    const _UI_TASK_OPTIONS& o = info.options;
    task.taskNo = u(info.taskNo);
    task.modifyTime = entry.modifyTime;
    task.rowLink = entry.row;
    task.rowWindow = entry.row ? entry.row->getWindowHandle() : platform::window::WindowHandle{};
    task.lastSyncTime = entry.lastSyncTime;
    task.itemsCompleted = u(entry.itemsCompleted);
    task.taskName = info.taskName;
    task.folder1 = info.folder1;
    task.folder2 = info.folder2;
    task.direction = u(info.direction);
    task.dataType = u(info.dataType);
    task.transferType = u(info.transferType);
    task.enabled = u(info.enabled);
    task.folder1Kind = u(info.folder1Kind);
    task.folder2Kind = u(info.folder2Kind);
    task.folder2Icon = info.folder2Icon;
    task.useDefaultActions = u(o.useDefaultActions);
    task.deleteRedundant = u(o.deleteRedundant);
    task.overwriteNewer = u(o.overwriteNewer);
    task.keepRestorePoints = u(o.keepRestorePoints);
    task.scheduleOn = u(o.scheduleOn);
    task.dayInterval = u(o.dayInterval);
    task.scheduleStartDate = o.scheduleStartDate;
    task.onceADay = u(o.onceADay);
    task.timeOfDay = o.timeOfDay;
    _DUVA_TASK_OPTIONS& to = task.options;
    to.nameFilterOn = u(o.nameFilterOn);
    to.patternList = o.patternList;
    to.dateFilterOn = u(o.dateFilterOn);
    to.lowerBoundOn = u(o.lowerBoundOn);
    to.upperBoundOn = u(o.upperBoundOn);
    to.lowerDate = o.lowerDate;
    to.upperDate = o.upperDate;
    const bool files = info.dataType == static_cast<std::int32_t>(DATA_TYPE_FILE);
    const bool mail = info.dataType == static_cast<std::int32_t>(DATA_TYPE_EMAIL);
    to.attributeFilterOn = files ? u(o.attributeFilterOn) : 0;
    to.attributeMask = files ? u(o.attributeMask) : 0;
    to.senderFilterOn = mail ? u(o.senderFilterOn) : 0;
    to.senderList = mail ? o.senderList : std::u16string();
}

void CUIManager::taskDataToEntry(const _DUVA_TASK_DATA& task, _UI_TASK_ENTRY& entry) {
    _UI_TASK_INFO& info = entry.info;
    _UI_TASK_OPTIONS& o = info.options;
    const _DUVA_TASK_OPTIONS& to = task.options;
    info.taskNo = i(task.taskNo);
    entry.modifyTime = task.modifyTime;
    // Only rows of ours are ever given to the engine as row links.
    entry.row = dynamic_cast<ITaskRow*>(task.rowLink);
    entry.lastSyncTime = task.lastSyncTime;
    entry.itemsCompleted = i(task.itemsCompleted);
    info.taskName = task.taskName;
    info.folder1 = task.folder1;
    info.folder2 = task.folder2;
    info.direction = i(task.direction);
    info.dataType = i(task.dataType);
    info.transferType = i(task.transferType);
    info.enabled = i(task.enabled);
    info.folder1Kind = i(task.folder1Kind);
    info.folder2Kind = i(task.folder2Kind);
    info.folder2Icon = task.folder2Icon;
    o.useDefaultActions = i(task.useDefaultActions);
    o.deleteRedundant = i(task.deleteRedundant);
    o.overwriteNewer = i(task.overwriteNewer);
    o.keepRestorePoints = i(task.keepRestorePoints);
    o.scheduleOn = i(task.scheduleOn);
    o.dayInterval = i(task.dayInterval);
    o.scheduleStartDate = task.scheduleStartDate;
    o.onceADay = i(task.onceADay);
    o.timeOfDay = task.timeOfDay;
    o.nameFilterOn = i(to.nameFilterOn);
    o.patternList = to.patternList;
    o.dateFilterOn = i(to.dateFilterOn);
    o.lowerBoundOn = i(to.lowerBoundOn);
    o.upperBoundOn = i(to.upperBoundOn);
    o.lowerDate = to.lowerDate;
    o.upperDate = to.upperDate;
    const bool files = task.dataType == DATA_TYPE_FILE;
    const bool mail = task.dataType == DATA_TYPE_EMAIL;
    o.attributeFilterOn = files ? i(to.attributeFilterOn) : 0;
    o.attributeMask = files ? i(to.attributeMask) : 0;
    o.senderFilterOn = mail ? i(to.senderFilterOn) : 0;
    o.senderList = mail ? to.senderList : std::u16string();
}
