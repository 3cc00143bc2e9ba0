/*
 * Holds the state of the add and edit task dialog between its controls and the task record that
 * comes out. setup takes the record, initUI then fills the controls, and readControls brings typed
 * text and selections back into the members before they are judged. Copies of the previous paths
 * and direction tell a real change from a mere event, and copies from the opening tell whether an
 * edit affects existing restore points. onOK runs the checks in order, and only when all pass does
 * fillResult write info_ and decisions_.
 */
#include "client/core/TaskDialogModel.h"

#include <ctime>

#include "client/core/FolderDisplayName.h"
#include "client/core/TaskDialogIds.h"
#include "client/core/TaskDialogRules.h"
#include "client/core/TaskFolderRules.h"
#include "client/core/TaskNameList.h"
#include "common/log/DebugLog.h"
#include "dataio/Mevro.h"
#include "dataio/RemotePath.h"
#include "engine/restore/RestorePoint.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/folders/KnownFolders.h"
#include "platform/fs/FileInfo.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"

namespace pw = platform::window;
using namespace task_dialog;

namespace {

constexpr std::u16string_view kSection = u"DLG_TASKINFO";
constexpr std::int32_t kNoKind = static_cast<std::int32_t>(kFolderKindNone);

std::tm localTime(std::int64_t t) {
    std::tm tm{};
    const std::time_t tt = static_cast<std::time_t>(t);
    // localtime_r fills this call's own buffer instead of one shared by the whole process.
    localtime_r(&tt, &tm);
    return tm;
}

// A file path as the folder check keeps it, for telling whether an edit changed it.
std::u16string plainForm(const std::u16string& path, bool mail) {
    std::u16string plain;
    // Mail and remote paths are not normalised as local ones, and a path that cannot be normalised
    // is compared as it stands.
    if (mail || remote_path::isRemote(path) || !platform::path::normalize(path, plain)) return path;
    return plain;
}

} // namespace

TaskDialogModel::TaskDialogModel(IDialogItems& items, ITaskDialogIcons& icons, pw::WindowHandle owner,
                                 Environment environment)
    : items_(items), icons_(icons), env_(std::move(environment)), strings_(std::u16string(kSection)),
      prompt_(strings_, owner) {
    // now() may call a function from env_, so this stands in the body, where env_ is already set.
    info_.options = defaultTaskOptions(now());
}

std::int64_t TaskDialogModel::now() const {
    return env_.now ? env_.now() : static_cast<std::int64_t>(std::time(nullptr));
}

bool TaskDialogModel::outlookInstalled() const {
    if (env_.outlookInstalled) return env_.outlookInstalled();
    std::int32_t installed = 0;
    // A failed query counts as not installed, which leaves the choose buttons disabled for mail.
    return SUCCEEDED(CMevro::beOutlookInstalled(installed)) && installed != 0;
}

// The cases follow the order of the entries that initUI puts into the direction list. An index
// outside it gives 0.
std::int32_t TaskDialogModel::directionFromIndex(std::int32_t index) {
    switch (index) {
    case 0: return static_cast<std::int32_t>(SYNC_DIRECTION_1_TO_2);
    case 1: return static_cast<std::int32_t>(SYNC_DIRECTION_2_TO_1);
    case 2: return static_cast<std::int32_t>(SYNC_DIRECTION_BOTH);
    default: return 0;
    }
}

std::int32_t TaskDialogModel::indexFromDirection(std::int32_t direction) {
    switch (direction) {
    case SYNC_DIRECTION_BOTH: return 2;
    case SYNC_DIRECTION_1_TO_2: return 0;
    case SYNC_DIRECTION_2_TO_1: return 1;
    // An unknown direction opens as the first entry, so the list and the arrows have something to
    // show.
    default: return 0;
    }
}

HRESULT TaskDialogModel::setup(std::int32_t mode, const _UI_TASK_INFO& info, std::int32_t counter) {
    // The record counts types from 1, the lists from 0: 2 becomes index 1, and anything else, even
    // 0, becomes index 0.
    auto typeIndex = [](std::int32_t value) { return value == 2 ? 1 : 0; };
    counter_ = counter;
    // Adding takes only the name, number and types from the record. info_ is not replaced, so it
    // keeps the default options from the constructor.
    if (mode == TASK_DIALOG_ADD) {
        mode_ = mode;
        name_ = info.taskName;
        taskNo_ = info.taskNo;
        dataTypeIndex_ = typeIndex(info.dataType);
        transferTypeIndex_ = typeIndex(info.transferType);
        folder1Kind_ = folder2Kind_ = kNoKind;
        folderIcon_ = {};
        previous1_.clear();
        previous2_.clear();
        openKeepRestorePoints_ = 0;
        return S_OK;
    }
    if (mode == TASK_DIALOG_EDIT) {
        mode_ = mode;
        name_ = info.taskName;
        taskNo_ = info.taskNo;
        folder1_ = info.folder1;
        folder2_ = info.folder2;
        // Both start equal, so an event that leaves the direction as it was is not taken for a
        // change.
        directionIndex_ = previousDirectionIndex_ = indexFromDirection(info.direction);
        dataTypeIndex_ = typeIndex(info.dataType);
        transferTypeIndex_ = typeIndex(info.transferType);
        folder1Kind_ = info.folder1Kind;
        folder2Kind_ = info.folder2Kind;
        folderIcon_ = info.folder2Icon;
        info_ = info;
        // Kept apart because optionsAccepted replaces info_.options, while askRestorePoints needs
        // the setting the task was opened with.
        openKeepRestorePoints_ = info.options.keepRestorePoints;
        return S_OK;
    }
    return LOG_FAILED(u" (CFolderDlg::setup)", E_FAIL);
}

HRESULT TaskDialogModel::initUI() {
    if (mode_ == TASK_DIALOG_ADD) {
        std::u16string format;
        // If the format cannot be read, the name given to setup stays.
        if (SUCCEEDED(CIniFileMgr::getInstance()->readFormat(kSection, u"DLG_TASKINFO_TASKNAME", "d", format)))
            name_ = platform::format(format, taskNo_);
        for (std::int32_t id : {IDC_ICON1, IDC_ICON2}) icons_.showDefaultIcon(id);
        for (std::int32_t id : {IDC_NAME1, IDC_PATH1, IDC_NAME2, IDC_PATH2}) items_.setItemText(id, {});
    } else {
        // These copies are what askRestorePoints later compares with, so they are taken before the
        // user can change anything.
        openDataTypeIndex_ = dataTypeIndex_;
        openTransferTypeIndex_ = transferTypeIndex_;
        openDirectionIndex_ = directionIndex_;
        open1_ = folder1_;
        open2_ = folder2_;
        showFolder(1);
        showFolder(2);
    }
    showArrows();
    showPictures();
    items_.setItemText(IDC_TASKNAME, name_);
    items_.setItemList(IDC_DATA_TYPE, {strings_.getUIText(u"DLG_TASKINFO_DATA_TYPE_FILE"),
                                       strings_.getUIText(u"DLG_TASKINFO_DATA_TYPE_EMAIL")});
    items_.setItemList(IDC_TRANSFER_TYPE, {strings_.getUIText(u"DLG_TASKINFO_TRANSFER_TYPE_LOCAL"),
                                           strings_.getUIText(u"DLG_TASKINFO_TRANSFER_TYPE_P2P")});
    items_.setItemList(IDC_DIRECTION, {u"-->", u"<--", u"<-->"});
    // Comes after the lists are filled, since an entry can be selected only once it exists.
    writeControls();
    enableControls();
    return S_OK;
}

void TaskDialogModel::readControls() {
    name_ = items_.itemText(IDC_TASKNAME);
    folder1_ = items_.itemText(IDC_FOLDER1);
    folder2_ = items_.itemText(IDC_FOLDER2);
    // A negative index means no selection; the last valid index then stays, as it is also used to
    // look up firstOptions_.
    if (std::int32_t i = items_.selectedIndex(IDC_DIRECTION); i >= 0) directionIndex_ = i;
    if (std::int32_t i = items_.selectedIndex(IDC_DATA_TYPE); i >= 0) dataTypeIndex_ = i;
    if (std::int32_t i = items_.selectedIndex(IDC_TRANSFER_TYPE); i >= 0) transferTypeIndex_ = i;
}

void TaskDialogModel::writeControls() {
    items_.setItemText(IDC_TASKNAME, name_);
    items_.setItemText(IDC_FOLDER1, folder1_);
    items_.setItemText(IDC_FOLDER2, folder2_);
    items_.selectIndex(IDC_DIRECTION, directionIndex_);
    items_.selectIndex(IDC_DATA_TYPE, dataTypeIndex_);
    items_.selectIndex(IDC_TRANSFER_TYPE, transferTypeIndex_);
}

// Mail folders can only be picked, not typed, and picking needs Outlook. For files, a remote
// second folder is likewise picked only, so its edit field is disabled.
void TaskDialogModel::enableControls() {
    items_.enableItem(IDC_TRANSFER_TYPE, !isMail());
    if (isMail()) {
        const bool outlook = outlookInstalled();
        items_.enableItem(IDC_FOLDER1, false);
        items_.enableItem(IDC_FOLDER2, false);
        items_.enableItem(IDC_CHOOSE1, outlook);
        items_.enableItem(IDC_CHOOSE2, outlook);
    } else {
        for (std::int32_t id : {IDC_FOLDER1, IDC_CHOOSE1, IDC_CHOOSE2}) items_.enableItem(id, true);
        items_.enableItem(IDC_FOLDER2, !isRemote());
    }
}

void TaskDialogModel::showArrows() {
    // The order follows the direction index, so index 2 shows the arrow for both ways.
    const std::int32_t arrows[] = {IDC_ARROW_1_TO_2, IDC_ARROW_2_TO_1, IDC_ARROW_BOTH};
    for (std::int32_t i = 0; i < 3; ++i) items_.showItem(arrows[i], i == directionIndex_);
}

void TaskDialogModel::showPictures() {
    for (std::int32_t id : {IDC_ICON1, IDC_ICON2}) items_.showItem(id, !isMail());
    for (std::int32_t id : {IDC_MAIL_PICTURE1, IDC_MAIL_PICTURE2}) items_.showItem(id, isMail());
}

// Besides drawing the folder, this records its path as the previous one, which lets the callers
// skip a redraw while the path is unchanged.
void TaskDialogModel::showFolder(std::int32_t field) {
    const std::u16string& path = field == 1 ? folder1_ : folder2_;
    (field == 1 ? previous1_ : previous2_) = path;
    items_.setItemText(field == 1 ? IDC_FOLDER1 : IDC_FOLDER2, path);
    items_.setItemText(field == 1 ? IDC_NAME1 : IDC_NAME2, folderDisplayName(path, isMail()));
    items_.setItemText(field == 1 ? IDC_PATH1 : IDC_PATH2, path);
    if (!isMail()) {
        // The remote folder's icon comes from the stored folderIcon_, which arrived with the
        // record or the choice, instead of being looked up by path.
        if (field == 2 && isRemote())
            icons_.showRecordIcon(IDC_ICON2, folderIcon_, path);
        else
            icons_.showPathIcon(field == 1 ? IDC_ICON1 : IDC_ICON2, path);
    }
    showPictures();
}

// The field must be 1 or 2, as it indexes the table below. The previous path is cleared too, so
// choosing the same folder again still redraws it.
void TaskDialogModel::clearFolder(std::int32_t field) {
    (field == 1 ? folder1_ : folder2_).clear();
    (field == 1 ? previous1_ : previous2_).clear();
    (field == 1 ? folder1Kind_ : folder2Kind_) = kNoKind;
    const std::int32_t ids[2][3] = {{IDC_FOLDER1, IDC_NAME1, IDC_PATH1}, {IDC_FOLDER2, IDC_NAME2, IDC_PATH2}};
    for (std::int32_t id : ids[field - 1]) items_.setItemText(id, {});
    icons_.showDefaultIcon(field == 1 ? IDC_ICON1 : IDC_ICON2);
}

void TaskDialogModel::onNameKillFocus(bool check) {
    readControls();
    name_ = trimTaskName(name_);
    items_.setItemText(IDC_TASKNAME, name_);
    // An empty name raises no message on leaving the field. The result is not needed here, since
    // onOK checks again.
    if (check && !name_.empty()) checkTaskName();
}

void TaskDialogModel::onFolderKillFocus(std::int32_t id) {
    readControls();
    // Leaving a field unchanged does not look up its name and icon again.
    if (id == IDC_FOLDER1 && folder1_ != previous1_) showFolder(1);
    if (id == IDC_FOLDER2 && folder2_ != previous2_) showFolder(2);
}

void TaskDialogModel::onDirectionChange() {
    readControls();
    if (directionIndex_ == previousDirectionIndex_) return;
    previousDirectionIndex_ = directionIndex_;
    showArrows();
}

void TaskDialogModel::onDataTypeChange() {
    // The new index is compared before readControls runs; afterwards dataTypeIndex_ would already
    // hold it and the change would go unseen.
    const std::int32_t index = items_.selectedIndex(IDC_DATA_TYPE);
    if (index < 0 || index == dataTypeIndex_) return;
    readControls();
    clearFolder(1);
    clearFolder(2);
    // Mail goes with the second transfer type, whose list enableControls then disables; files
    // start again with the first.
    transferTypeIndex_ = isMail() ? 1 : 0;
    items_.selectIndex(IDC_TRANSFER_TYPE, transferTypeIndex_);
    enableControls();
    showPictures();
}

void TaskDialogModel::onTransferTypeChange() {
    const std::int32_t index = items_.selectedIndex(IDC_TRANSFER_TYPE);
    if (index < 0 || index == transferTypeIndex_) return;
    readControls();
    // Only the second folder depends on the transfer type; the first is chosen locally under both.
    clearFolder(2);
    enableControls();
}

FolderChoice TaskDialogModel::folderChoice(std::int32_t buttonId) {
    // The chooser depends on the current types, so the controls are read first. A button that is
    // neither of the two gets the default choice.
    readControls();
    FolderChoice choice;
    if (buttonId == IDC_CHOOSE1) {
        choice.chooser = isMail() ? FolderChooser::LocalMail : FolderChooser::LocalFolder;
        choice.title = strings_.getUIText(u"DLG_TASKINFO_MSG_FOLDEREMPTY1") + u":";
    } else if (buttonId == IDC_CHOOSE2) {
        choice.chooser = isMail() ? FolderChooser::RemoteMail
                                  : isRemote() ? FolderChooser::RemoteFiles : FolderChooser::LocalFolder;
        choice.title = strings_.getUIText(u"DLG_TASKINFO_MSG_FOLDEREMPTY2") + u":";
        choice.allowNetwork = true;
    }
    return choice;
}

void TaskDialogModel::folderChosen(std::int32_t buttonId, const std::u16string& path, std::int32_t kind,
                                   const _FOLDER_ICON* icon) {
    const std::int32_t field = buttonId == IDC_CHOOSE1 ? 1 : 2;
    // Only mail and remote folders keep the kind and icon that came with the choice; a local file
    // folder gets no kind, and its icon is found by path.
    const bool localFiles = !isMail() && (field == 1 || !isRemote());
    (field == 1 ? folder1_ : folder2_) = path;
    (field == 1 ? folder1Kind_ : folder2Kind_) = localFiles ? kNoKind : kind;
    if (!localFiles && icon) folderIcon_ = *icon;
    if (path != (field == 1 ? previous1_ : previous2_)) showFolder(field);
}

void TaskDialogModel::onDrop(std::int32_t targetId, const std::vector<std::u16string>& paths) {
    if (isMail()) return;
    // Paths are taken in turn, so the last existing one wins: dropping A and then B on a local
    // field leaves B.
    for (const std::u16string& path : paths) {
        std::int32_t field = 0;
        if (targetId == IDC_FOLDER1) field = 1;
        else if (targetId == IDC_FOLDER2) field = 2;
        if (field == 0) continue;
        // A remote second folder cannot be given by a path dropped from this computer.
        if (field == 2 && isRemote()) return;
        if (!platform::fs::exists(path)) {
            // A missing path is reported and skipped, and the rest are still tried.
            prompt_.show(u"DLG_TASKINFO_MSG_INVALIDPATH", pw::MB_OK | pw::MB_ICONEXCLAMATION);
            continue;
        }
        (field == 1 ? folder1_ : folder2_) = path;
        (field == 1 ? folder1Kind_ : folder2Kind_) = kNoKind;
        if (path != (field == 1 ? previous1_ : previous2_)) showFolder(field);
    }
}

OptionsRequest TaskDialogModel::optionsRequest() {
    readControls();
    OptionsRequest request;
    request.dataType = dataTypeIndex_ + 1;
    request.taskNo = taskNo_;
    // Defaults are asked for only while adding, and only until options were accepted for this data
    // type; files and mail are tracked apart.
    request.useDefaults = mode_ == TASK_DIALOG_ADD && firstOptions_[dataTypeIndex_];
    request.options = info_.options;
    return request;
}

void TaskDialogModel::optionsAccepted(const _UI_TASK_OPTIONS& options) {
    info_.options = options;
    if (mode_ == TASK_DIALOG_ADD) firstOptions_[dataTypeIndex_] = false;
}

bool TaskDialogModel::checkTaskName() {
    // Both rules answer with the key of a message, empty when the name passes. The first that
    // fails ends the check, so the user sees one message at a time.
    if (std::u16string_view key = taskNameCharacterKey(name_); !key.empty()) {
        prompt_.showWithCaption(key, name_, pw::MB_OK | pw::MB_ICONEXCLAMATION);
        return false;
    }
    if (std::u16string_view key = taskNameInUseKey(name_, taskNameList()); !key.empty()) {
        prompt_.show(key, pw::MB_OK | pw::MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool TaskDialogModel::checkFolders() {
    const FolderCheckResult r = checkTaskFolders({dataTypeIndex_ + 1, transferTypeIndex_ + 1, folder1_, folder2_},
                                                 env_.mounts);
    // A path that is too long brings a message but does not by itself refuse the folders; only an
    // error key does.
    if (r.tooLong) prompt_.show(u"DLG_TASKINFO_MSG_PATH", pw::MB_OK | pw::MB_ICONEXCLAMATION);
    if (!r.errorKey.empty()) {
        prompt_.show(r.errorKey, pw::MB_OK | pw::MB_ICONEXCLAMATION);
        if (r.errorKey == u"DLG_TASKINFO_MSG_INVALIDPATH") items_.setFocusItem(r.field == 1 ? IDC_FOLDER1 : IDC_FOLDER2);
        return false;
    }
    // The check hands back the paths in the form to be stored. A path that differs replaces the
    // typed one and is shown again.
    if (r.folder1 != folder1_) {
        folder1_ = r.folder1;
        showFolder(1);
    }
    if (r.folder2 != folder2_) {
        folder2_ = r.folder2;
        showFolder(2);
    }
    return true;
}

bool TaskDialogModel::checkMailKinds() {
    // Kinds matter only for mail, where both folders must hold matching ones.
    if (!isMail() || mailKindsMatch(folder1Kind_, folder2Kind_)) return true;
    prompt_.show(u"DLG_TASKINFO_ERROR_EMAIL_TYPE", pw::MB_OK | pw::MB_ICONEXCLAMATION);
    return false;
}

// Returns false only when the user cancels the question, which keeps the dialog open.
bool TaskDialogModel::askRestorePoints() {
    decisions_.deleteRestorePoints = false;
    // There is something to ask only for an edited task that kept restore points when it was
    // opened.
    if (mode_ != TASK_DIALOG_EDIT || openKeepRestorePoints_ != 1) return true;
    const bool keep = info_.options.keepRestorePoints != 0;
    // checkFolders has already put the current paths into their stored form, so the opening paths
    // go through plainForm as well; otherwise a mere difference in spelling would count as a
    // change.
    const bool changed = dataTypeIndex_ != openDataTypeIndex_ || transferTypeIndex_ != openTransferTypeIndex_ ||
                         directionIndex_ != openDirectionIndex_ || folder1_ != plainForm(open1_, isMail()) ||
                         folder2_ != plainForm(open2_, isMail());
    // Either turning the keeping off or changing what is synchronised leads on to the question.
    if (keep && !changed) return true;
    std::int32_t exists = 0;
    const auto check = env_.restorePointsExist ? env_.restorePointsExist : CRestorePoint::checkRestorePointExist;
    // A failed look-up is treated like finding no points: no question, and nothing marked for
    // deletion.
    if (FAILED(check(static_cast<std::uint32_t>(taskNo_), exists)) || !exists) return true;
    if (prompt_.show(u"DLG_TASKINFO_MSG_DELETE_RESTORE", pw::MB_OKCANCEL | pw::MB_ICONQUESTION) != pw::IDOK) return false;
    decisions_.deleteRestorePoints = true;
    return true;
}

void TaskDialogModel::fillResult() {
    info_.direction = directionFromIndex(directionIndex_);
    // A new task starts enabled; an edited one keeps the state it came with.
    if (mode_ == TASK_DIALOG_ADD) info_.enabled = 1;
    info_.taskNo = taskNo_;
    info_.taskName = name_;
    info_.folder1 = folder1_;
    info_.folder2 = folder2_;
    info_.folder1Kind = folder1Kind_;
    info_.folder2Kind = folder2Kind_;
    // Back from list index to record value: index 0 is stored as 1, index 1 as 2.
    info_.dataType = dataTypeIndex_ + 1;
    info_.transferType = transferTypeIndex_ + 1;
    info_.folder2Icon = folderIcon_;

    const _UI_TASK_OPTIONS& o = info_.options;
    // With a counter of 4, adding gives 5 and editing leaves 4.
    decisions_.maxTaskNo = mode_ == TASK_DIALOG_ADD ? counter_ + 1 : counter_;
    _SCHEDULE_TASK_VALUES& s = decisions_.schedule;
    s.taskEnable = static_cast<std::uint32_t>(o.scheduleOn);
    s.actionOnceADay = static_cast<std::uint32_t>(o.onceADay);
    s.dayInterval = o.dayInterval;
    const std::tm time = localTime(o.timeOfDay);
    s.hour = time.tm_hour;
    s.minute = time.tm_min;
    s.second = time.tm_sec;
    const std::tm start = localTime(o.scheduleStartDate);
    // tm counts years from 1900 and months from 0, so February 2024 comes as 124 and 1 and is
    // stored as 2024 and 2.
    s.year = start.tm_year + 1900;
    s.month = start.tm_mon + 1;
    s.day = start.tm_mday;
    s.appPath = env_.programPath.empty() ? platform::fromUtf8(platform::programPath()) : env_.programPath;
    // The scheduled start names its task on the command line: task 3 gives "/sched 3".
    s.appParam = platform::format(u"/sched %d", taskNo_);
}

// The order matters: askRestorePoints compares paths that checkFolders has put into their stored
// form, and fillResult runs last so that a refused OK leaves the record's fields unwritten. Each
// refusal keeps the dialog open.
bool TaskDialogModel::onOK() {
    readControls();
    if (!checkTaskName()) return false;
    if (std::u16string_view key = taskNameLengthKey(name_); !key.empty()) {
        prompt_.show(key, pw::MB_OK | pw::MB_ICONEXCLAMATION);
        return false;
    }
    if (!checkFolders()) return false;
    if (!checkMailKinds()) return false;
    if (!askRestorePoints()) return false;
    fillResult();
    items_.endDialog(pw::IDOK);
    return true;
}

void TaskDialogModel::onCancel() { items_.endDialog(pw::IDCANCEL); }
