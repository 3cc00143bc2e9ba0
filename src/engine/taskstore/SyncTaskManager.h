#pragma once
// The client's task store: one task file per task in <settings>/Tasks, the task counter
// Tasks/TaskNo.ini that hands out task numbers, and the loaded records keyed by task name.
// Only the main window's thread calls it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/TaskData.h"
#include "platform/error/HResult.h"

class CSyncTaskManager {
public:
    CSyncTaskManager() = default;
    ~CSyncTaskManager();
    CSyncTaskManager(const CSyncTaskManager&) = delete;
    CSyncTaskManager& operator=(const CSyncTaskManager&) = delete;

    // Builds the paths and creates the task and snapshot folders and the counter file.
    HRESULT initialize();

    // Loads every task file into the table; `tasks` gets the loaded records sorted by task
    // number (the pointers belong to the table). S_FALSE with an empty list when the folder
    // holds no task file; E_FAIL when every file failed. Repairs a counter that would hand out
    // a number already in use.
    HRESULT loadAllTasks(std::vector<_DUVA_TASK_DATA*>& tasks);
    // Loads one file of the task folder, keyed by its file name without ".tsk".
    HRESULT loadTaskAndSnapShot(std::u16string_view fileName, std::vector<_DUVA_TASK_DATA*>& tasks);
    // Reads one task file into `task`; `task` stays untouched on failure.
    HRESULT loadTask(std::u16string_view filePath, _DUVA_TASK_DATA& task);
    // Reads the file of the named task anew, as another process may have written it; the
    // table's record stays as it is.
    HRESULT readTaskFile(std::u16string_view name, _DUVA_TASK_DATA& task) { return loadTask(taskFilePath(name), task); }
    // Writes the record's task file (through a temp file, so a failed write keeps the old one).
    HRESULT saveTaskToFile(const _DUVA_TASK_DATA& task);

    // The number the next added task receives; E_TASK_BAD_COUNTER (with the value read) when
    // it is missing or not above 0.
    HRESULT getCurrentTaskNo(std::int32_t& number);
    HRESULT setCurrentTaskNo(std::int32_t number);

    // Stores a new task whose number came from getCurrentTaskNo. The counter moves past the
    // number before the file is written, all under a lock every process takes, so a number is
    // never stored twice: one that another task file holds by now (an add in another process
    // took it since it was read) gives 0x800700B7 and nothing is stored; read the counter
    // again and retry.
    HRESULT addTask(const _DUVA_TASK_DATA& task);
    // An edit: renames the task when the record's name differs from `oldName`, then stores it.
    // A record that cannot be written leaves the task as it was, under its old name.
    HRESULT updateTask(std::u16string_view oldName, const _DUVA_TASK_DATA& task);
    HRESULT renameTask(std::u16string_view oldName, std::u16string_view newName);
    HRESULT removeTask(std::u16string_view name);
    HRESULT clear();

    // The stored record of a name, or null.
    const _DUVA_TASK_DATA* findTask(std::u16string_view name) const;

    const std::u16string& taskFolder() const { return taskFolder_; }
    const std::u16string& snapshotFolder() const { return snapshotFolder_; }
    const std::u16string& counterPath() const { return counterPath_; }

    // A name that can be stored: 1 to 50 characters, no path separator, no control character,
    // not "." or "..".
    static bool isValidTaskName(std::u16string_view name);

private:
    std::u16string taskFilePath(std::u16string_view name) const;
    std::u16string snapshotFilePath(std::u16string_view name) const;
    void repairCounter(std::uint32_t largestInUse);
    // Whether a task file other than `name`'s holds `number` (read under the counter's lock).
    bool numberInUse(std::uint32_t number, std::u16string_view name);

    std::map<std::u16string, std::unique_ptr<_DUVA_TASK_DATA>, std::less<>> tasks_;
    std::u16string taskFolder_;
    std::u16string snapshotFolder_;
    std::u16string counterPath_;
};
