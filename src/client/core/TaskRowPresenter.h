#pragma once
// The logic of one task row of the main window (template 143, texts of [DLG_MAIN]) without a
// toolkit: what the row shows of its task, its look by selection and enabled state, the run's
// progress, and the user's actions, each a request to the main window. Progress messages only
// store their numbers; a 100 ms timer draws them, so a fast stream of them costs no repainting.
#include <cstdint>
#include <functional>
#include <string>

#include "client/core/UiTaskRecords.h"
#include "common/records/FolderIcon.h"
#include "engine/interfaces/NotifyRecords.h"
#include "platform/error/HResult.h"
#include "ui/core/DialogStrings.h"

class IDialogItems;
class IRowRequests;

// What the row's window does beyond its controls.
class ITaskRowView {
public:
    virtual ~ITaskRowView() = default;
    // The background bitmap (177 selected, 178 enabled, 179 disabled).
    virtual void setBackground(std::int32_t bitmapId) = 0;
    virtual void setNameColor(std::uint32_t rgb) = 0;
    // An icon control shows the folder icon of that XDG name.
    virtual void showFolderIcon(std::int32_t id, const std::u16string& iconName) = 0;
    // The progress refresh: onTimer every kProgressTimerMs until stopped.
    virtual void startProgressTimer() = 0;
    virtual void stopProgressTimer() = 0;
    // Selects this row in its list and gives the list the focus.
    virtual void selectInList() = 0;
    virtual void invalidate() = 0;
};

struct TaskRowEnvironment {
    // A moment as the row writes it; empty: the locale's date and time.
    std::function<std::u16string(std::int64_t)> dateText;
    // Takes the oldest finished-task result; empty: the process's notify queue.
    std::function<bool(_DUVA_TASK_RESULT&)> popResult;
    // The icon record of a folder path; empty: the icon lookup's.
    std::function<HRESULT(const std::u16string&, _FOLDER_ICON&)> folderIcon;
};

// The time a row shows: the modification time when the task never ran or changed since its
// last run, else the last run's time.
std::int64_t rowShownTime(std::int64_t lastSyncTime, std::int64_t modifyTime, std::int64_t never);
// The item count shows only when the task ran after its last change.
bool rowShowsCount(std::int64_t lastSyncTime, std::int64_t modifyTime, std::int64_t never);

class TaskRowPresenter {
public:
    TaskRowPresenter(IDialogItems& items, ITaskRowView& view, IRowRequests& requests, TaskRowEnvironment env = {});

    // The status and count texts and the buttons' captions; a missing key shows the built-in text.
    HRESULT loadUIStrings();
    // Status and progress hidden until there is something to show, the buttons hidden.
    void initUI();
    void setTaskEntry(const _UI_TASK_ENTRY& entry);
    void updateIcons();

    void onRowSelected();
    void onRowDeselected();
    // The enabled check box was clicked: its value goes to the main window.
    void onEnableClicked();
    // Edit (also a double click), Remove, Restore and Log.
    void onButton(std::int32_t id);
    // The check box and the four buttons (off while the main window runs a sync).
    void enableButtons(bool enable);

    // The engine's messages for this row's task.
    void startTaskProgress();
    void updateTaskProgress(std::int32_t position, std::uint32_t itemsCompleted);
    void finishTaskProgress(std::int64_t finishTime, std::uint32_t itemsCompleted);
    // WM_SYNC_TASK_FINISHED: the task's result from the engine's queue; nothing when it is empty.
    void onTaskFinished();
    void onTimer();

    bool selected() const { return selected_; }
    bool disabled() const { return disabled_; }
    bool running() const { return running_; }
    std::int32_t background() const { return background_; }
    const std::u16string& taskName() const { return taskName_; }
    std::int32_t taskNo() const { return taskNo_; }

private:
    std::u16string countText(std::uint32_t items) const;
    std::u16string dateText(std::int64_t time) const;
    std::u16string iconOf(const std::u16string& path) const;
    void showButtons(bool show);

    IDialogItems& items_;
    ITaskRowView& view_;
    IRowRequests& requests_;
    TaskRowEnvironment env_;
    DialogStrings strings_;
    std::u16string updateText_, procText_, completeFormat_;

    std::int32_t enabledValue_ = 0;
    std::u16string taskName_;
    std::int32_t taskNo_ = 0;
    std::u16string folder1_, folder2_;
    std::int32_t direction_ = -1;
    std::int32_t dataType_ = 0;
    std::int32_t transferType_ = 0;
    _FOLDER_ICON folder2Icon_;
    std::int32_t background_ = 132;
    bool selected_ = false;
    bool disabled_ = false;
    bool running_ = false;
    std::uint32_t itemsDone_ = 0;
    std::int32_t position_ = 0;
};
