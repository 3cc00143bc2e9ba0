#pragma once
// The logic of the task dialog, without a window toolkit: what its controls show and allow,
// the checks of OK and of leaving the name field, the folder choices and drops, the options
// it hands to the options sheet, and what an OK decided. It reaches the dialog's controls
// through IDialogItems by the template's ids, its folder icons through ITaskDialogIcons, and
// shows its messages through the prompt service. It writes nothing: the UI manager stores
// the task and carries out the decisions.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/core/DialogPrompt.h"
#include "client/core/ITaskDialog.h"
#include "client/core/UiTaskRecords.h"
#include "platform/error/HResult.h"
#include "platform/fs/MountTable.h"
#include "platform/window/WindowHandle.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/IDialogItems.h"

// The icons of the two folder fields, which the window layer draws.
class ITaskDialogIcons {
public:
    virtual ~ITaskDialogIcons() = default;
    // The plain folder icon.
    virtual void showDefaultIcon(std::int32_t id) = 0;
    // The icon of a path as the desktop shows it.
    virtual void showPathIcon(std::int32_t id, const std::u16string& path) = 0;
    // The icon a folder record names (a remote folder), else the path's.
    virtual void showRecordIcon(std::int32_t id, const _FOLDER_ICON& icon, const std::u16string& path) = 0;
};

// How a folder of the task is chosen with its "..." button.
enum class FolderChooser {
    None,          // the button does nothing now
    LocalFolder,   // the folder chooser over this PC's file system
    LocalMail,     // the folder browser over this PC's mail stores (type 0)
    RemoteFiles,   // the remote folder dialog, for files
    RemoteMail,    // the remote folder dialog, for mail
};

struct FolderChoice {
    FolderChooser chooser = FolderChooser::None;
    std::u16string title;          // the chooser's description ("Please choose Folder 1:")
    bool allowNetwork = false;     // network shares may be chosen (a local Folder 2)
};

// What the Option button opens the options sheet with.
struct OptionsRequest {
    std::int32_t dataType = 1;
    std::int32_t taskNo = 0;
    bool useDefaults = false;      // the sheet starts from its own defaults
    _UI_TASK_OPTIONS options;      // else from these
};

// What the task dialog asks of the system; tests give their own.
struct TaskDialogEnvironment {
    // Whether local mail can be browsed; empty: the mail access is asked.
    std::function<bool()> outlookInstalled;
    // Whether the task has restore points; empty: the restore-point store is asked.
    std::function<HRESULT(std::uint32_t taskNo, std::int32_t& exists)> restorePointsExist;
    platform::fs::MountTable mounts = platform::fs::MountTable::load();
    // The program the scheduler starts; empty: this program.
    std::u16string programPath;
    // Seconds since 1970; empty: the clock.
    std::function<std::int64_t()> now;
};

class TaskDialogModel {
public:
    using Environment = TaskDialogEnvironment;

    TaskDialogModel(IDialogItems& items, ITaskDialogIcons& icons, platform::window::WindowHandle owner,
                    Environment environment = {});

    // TASK_DIALOG_ADD or TASK_DIALOG_EDIT with the info to start from and the task counter;
    // E_FAIL for another mode.
    HRESULT setup(std::int32_t mode, const _UI_TASK_INFO& info, std::int32_t counter);
    // Once the controls exist: their contents, what is shown and what is enabled. In add mode
    // the name becomes the DLG_TASKINFO_TASKNAME text for the task number.
    HRESULT initUI();

    // The controls' notices. Leaving the name field trims it and checks it; the check is left
    // out when the focus went to OK (which checks it anyway) or Cancel.
    void onNameKillFocus(bool check = true);
    void onFolderKillFocus(std::int32_t id);
    void onDirectionChange();
    void onDataTypeChange();
    void onTransferTypeChange();
    // A button of a folder: what to open (the controls are read first).
    FolderChoice folderChoice(std::int32_t buttonId);
    // The chooser's answer: path, mail folder kind and icon record (null: the chooser reports
    // none).
    void folderChosen(std::int32_t buttonId, const std::u16string& path, std::int32_t kind, const _FOLDER_ICON* icon);
    // Paths dropped over control `targetId` (IDC_FOLDER1, IDC_FOLDER2 or another).
    void onDrop(std::int32_t targetId, const std::vector<std::u16string>& paths);
    // The Option button: what the sheet starts from; its OK gives the options back.
    OptionsRequest optionsRequest();
    void optionsAccepted(const _UI_TASK_OPTIONS& options);
    // OK: every check; on success the info and the decisions are filled and the dialog ends
    // with IDOK (true). A failed check shows its message and keeps the dialog open.
    bool onOK();
    void onCancel();

    std::int32_t mode() const { return mode_; }
    const _UI_TASK_INFO& info() const { return info_; }
    const TaskEditDecisions& decisions() const { return decisions_; }
    const DialogStrings& strings() const { return strings_; }

    // The combos' indexes and the stored values.
    static std::int32_t directionFromIndex(std::int32_t index);
    static std::int32_t indexFromDirection(std::int32_t direction);

private:
    bool isMail() const { return dataTypeIndex_ == 1; }
    bool isRemote() const { return transferTypeIndex_ == 1; }
    std::int64_t now() const;
    bool outlookInstalled() const;
    void readControls();
    void writeControls();
    bool checkTaskName();
    bool checkFolders();
    bool checkMailKinds();
    bool askRestorePoints();
    void fillResult();
    // A folder text changed: its labels and icon follow it.
    void showFolder(std::int32_t field);
    void clearFolder(std::int32_t field);
    void showArrows();
    void showPictures();
    void enableControls();

    IDialogItems& items_;
    ITaskDialogIcons& icons_;
    Environment env_;
    DialogStrings strings_;
    DialogPrompt prompt_;

    std::int32_t mode_ = 0;
    std::int32_t counter_ = 0;
    std::int32_t taskNo_ = 0;
    std::u16string name_;
    std::u16string folder1_, folder2_;
    std::u16string previous1_, previous2_;
    std::int32_t directionIndex_ = 0;
    std::int32_t previousDirectionIndex_ = 0;
    std::int32_t dataTypeIndex_ = 0;
    std::int32_t transferTypeIndex_ = 0;
    std::int32_t folder1Kind_ = 14;
    std::int32_t folder2Kind_ = 14;
    _FOLDER_ICON folderIcon_;
    // As the dialog opened (edit mode), for the restore-point question.
    std::int32_t openDataTypeIndex_ = 0;
    std::int32_t openTransferTypeIndex_ = 0;
    std::int32_t openDirectionIndex_ = 0;
    std::u16string open1_, open2_;
    std::int32_t openKeepRestorePoints_ = 0;
    // The options sheet not opened yet for file tasks [0] and mail tasks [1] (add mode).
    bool firstOptions_[2] = {true, true};

    _UI_TASK_INFO info_;
    TaskEditDecisions decisions_;
};
