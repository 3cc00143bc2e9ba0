#pragma once
// The logic of the client's main window (template 102, section DLG_MAIN) without a toolkit: the
// task entries and their rows, Add Task, Start and Stop with the engine's pause event, the
// scheduled start, the end of a run, power and session events, the rows' requests and the
// windows the main window opens. The window's controls come through IDialogItems, its rows and
// child windows through IMainWindowView, the engine's run control through IRunControl, the task
// store and the task dialog through the UI manager.
#include <cstdint>
#include <string>
#include <vector>

#include "client/core/DialogPrompt.h"
#include "client/core/RowRequests.h"
#include "client/core/UiTaskRecords.h"
#include "platform/error/HResult.h"
#include "platform/window/WindowHandle.h"
#include "ui/core/DialogStrings.h"

class CInterface;
class CUIManager;
class IDialogItems;
class ITaskRow;

class IMainWindowView {
public:
    virtual ~IMainWindowView() = default;
    virtual void setTitle(const std::u16string& title) = 0;
    // Appends a row for the entry to the row list; the list owns it. Null when it cannot.
    virtual ITaskRow* createRow(const _UI_TASK_ENTRY& entry) = 0;
    virtual void removeRow(std::int32_t index) = 0;
    virtual void selectRow(std::int32_t index) = 0;
    // The selected row, -1 for none.
    virtual std::int32_t selectedRow() const = 0;
    // The rows' check boxes and buttons.
    virtual void enableRowButtons(bool enable) = 0;
    // The preview window over the entries, run modally.
    virtual void runPreview(std::vector<_UI_TASK_ENTRY>& entries) = 0;
    // The log viewer of one task, run modally.
    virtual void runLog(std::int32_t taskNo, const std::u16string& taskName) = 0;
    // The about box: its initialisation's failure (then nothing is shown), else 0 once closed.
    virtual HRESULT runAbout() = 0;
    virtual void launchHelp() = 0;
    // Ends the window with IDCANCEL; the program ends with it.
    virtual void quit() = 0;
};

// The engine as the main window drives a run.
class IRunControl {
public:
    virtual ~IRunControl() = default;
    virtual HRESULT startSync(const std::vector<_UI_TASK_ENTRY>& entries, std::int32_t closeWhenDone) = 0;
    // Waits for the worker, serving the window thread's messages meanwhile.
    virtual HRESULT stopSync() = 0;
    // The pause event: reset holds the worker before its next pair, set lets it go on.
    virtual void holdWorker() = 0;
    virtual void releaseWorker() = 0;
    // The tasks of the run that ended that logged errors, in their order.
    virtual std::vector<std::u16string> failedTasks() const = 0;
};

class MainWindowController : public IRowRequests {
public:
    MainWindowController(IDialogItems& items, IMainWindowView& view, IRunControl& run, CUIManager& manager,
                         platform::window::WindowHandle owner);

    // The window's texts. A missing key shows the built-in text, so this never fails.
    HRESULT loadUIStrings();
    // The engine and the store get the window's interface (a failure is only logged).
    void attachInterface(CInterface* mainWindow);
    // The tasks into rows, the welcome text, the idle state and the scheduled start. A "/sched"
    // start that cannot run its task ends the window at once, without a run or a question.
    void loadAndStart();
    void initialize(CInterface* mainWindow) {
        attachInterface(mainWindow);
        loadAndStart();
    }

    void setState(std::int32_t state);
    void updateStartButton(std::int32_t id);

    // The window's commands.
    void onAddTask();
    void onStartStop();
    void onPreview();
    void onAbout();
    void onHelp();
    // Cancel: the frame's close box, the engine's WM_CLOSE after a scheduled run, a failed
    // scheduled start. During a run the user is asked first.
    void onCancel();
    // WM_SYNC_RUN_FINISHED: wParam 1 when the run logged no error.
    void onRunFinished(std::uintptr_t success);
    // WM_POWERBROADCAST's event.
    void onPowerBroadcast(std::uintptr_t event);
    // WM_QUERYENDSESSION: a run is stopped before the session goes on. Always lets it end.
    bool onQueryEndSession();
    // A scheduled client stored run results: the rows of those tasks show them.
    void onRunResultsStored();

    // IRowRequests
    HRESULT onItemEnable(const _UI_ITEM_ENABLE& request) override;
    HRESULT onItemSyncResult(const _UI_ITEM_RESULT& result) override;
    HRESULT onItemEdit(std::int32_t taskNo) override;
    HRESULT onItemRemove() override;
    HRESULT onItemRestore(std::int32_t taskNo) override;
    HRESULT onItemLog(std::int32_t taskNo) override;

    const std::vector<_UI_TASK_ENTRY>& entries() const { return entries_; }
    bool syncing() const { return syncing_; }
    bool startMode() const { return startMode_; }

private:
    HRESULT loadTasks();
    HRESULT startScheduledTask();
    void appendRow(_UI_TASK_ENTRY& entry);
    void enableAddTask();
    // Close greyed and the worker held while the user is asked whether to stop; OK stops the
    // run. True when it was stopped.
    bool askStop(bool closing);
    // -1 when no entry has the name.
    std::int32_t findTaskByName(const std::u16string& name) const;
    bool scheduled() const;
    // A box for the user, or in a scheduled start (nobody there to answer) a log line.
    void tell(std::u16string_view key, std::uint32_t icon);
    // The failed run's text, below the names of the tasks that logged errors.
    std::u16string runFailedText(const std::vector<std::u16string>& tasks) const;

    IDialogItems& items_;
    IMainWindowView& view_;
    IRunControl& run_;
    CUIManager& manager_;
    DialogStrings strings_;
    DialogPrompt prompt_;
    std::vector<_UI_TASK_ENTRY> entries_;
    bool syncing_ = false;
    bool powerStop_ = false;
    bool startMode_ = true;
    std::u16string startText_, stopText_, syncFailedText_;
};
