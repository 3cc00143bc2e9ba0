// The task editing windows: the task dialog adding a file task and editing a mail task, each
// tab of the options sheet, the mail folder browser and the folder chooser. Each runs with the
// English texts and a home folder of its own; the trees come from canned folder sources.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>

#include <QTreeWidget>

#include "CannedFolders.h"
#include "CaughtBoxes.h"
#include "ScreenRegistry.h"
#include "ui/core/BrowserIds.h"
#include "client/core/TaskDialogIds.h"
#include "client/windows/EmailDialog.h"
#include "client/windows/FolderDlg.h"
#include "client/windows/OptionDialog.h"
#include "engine/uistrings/IniFileMgr.h"
#include "engine/uistrings/StringTable.h"
#include "engine/uistrings/UiStartup.h"
#include "platform/path/Path.h"
#include "platform/text/Utf.h"
#include "ui/qt/QtText.h"

namespace screens {

namespace {

// A temp home (HOME and the XDG folders) and the English UI-string file, for one window.
class TaskEditFixture {
public:
    // Changes state shared by the whole process: environment variables and the one CIniFileMgr.
    // Fixtures whose lifetimes overlap must therefore end in reverse order, or the older values
    // would be put back too early.
    TaskEditFixture() {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/duva-screens-XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) root_ = made;
        const std::map<std::string, std::string> vars = {
            {"HOME", root_ + "/home"},
            {"XDG_DATA_HOME", root_ + "/home/.local/share"},
            {"XDG_CONFIG_HOME", root_ + "/home/.config"},
            {"XDG_RUNTIME_DIR", root_ + "/run"},
        };
        // mkdir makes one level at a time, so the root has to exist first. Mode 0700 keeps the
        // folders to their owner, as XDG asks of the runtime folder.
        for (const char* dir : {"/home", "/run", "/program"}) ::mkdir((root_ + dir).c_str(), 0700);
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name.c_str());
            // The old value is copied before setenv can invalidate the pointer from getenv. An
            // unset variable is kept as nullopt, apart from one set to empty text, so the
            // destructor can unset it again.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        CIniFileMgr* ini = CIniFileMgr::getInstance();
        savedPath_ = ini->path();
        savedFolder_ = ini->programFolder();
        savedLanguage_ = ini->language();
        ini->setProgramFolder(platform::fromUtf8(root_ + "/program"));
        ini->setLanguage(kLangEnglishUS);
        // Comes after the program folder and the language are set, so the string table is built
        // for this fixture's folder and US English.
        initUIStringTable(false, u"");
    }
    ~TaskEditFixture() {
        CIniFileMgr* ini = CIniFileMgr::getInstance();
        ini->initialize(savedPath_);
        ini->setProgramFolder(savedFolder_);
        ini->setLanguage(savedLanguage_);
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        // An empty root_ means that no folder was made, and then there is nothing to remove. The
        // environment and the ini manager have already been put back, so they no longer point into
        // the folder.
        if (!root_.empty()) std::system(("rm -rf -- '" + root_ + "'").c_str());
    }

private:
    std::string root_;
    std::map<std::string, std::optional<std::string>> saved_;
    std::u16string savedPath_, savedFolder_;
    LANGID savedLanguage_ = 0;
};

std::shared_ptr<void> fixture() { return std::make_shared<TaskEditFixture>(); }

// Local 2024-03-03 at a time of day.
std::int64_t march3(int hour, int minute) {
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 stand for March 2024.
    tm.tm_year = 124;
    tm.tm_mon = 2;
    tm.tm_mday = 3;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // A negative value lets mktime find out for itself whether summer time applies in the local
    // zone.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// Answers the dialog's questions about its surroundings with fixed values: Outlook is installed,
// no restore points exist and the time is 10:00 on March 3. The picture then does not depend on
// the machine or the day.
TaskDialogEnvironment taskEnvironment() {
    TaskDialogEnvironment env;
    env.outlookInstalled = [] { return true; };
    env.restorePointsExist = [](std::uint32_t, std::int32_t& exists) {
        exists = 0;
        return S_OK;
    };
    env.now = [] { return march3(10, 0); };
    return env;
}

std::unique_ptr<CKavoBaseDlg> addFileTask() {
    auto dlg = std::make_unique<CFolderDlg>(nullptr, taskEnvironment());
    _UI_TASK_INFO info;
    info.taskName = u"Task3";
    info.taskNo = 3;
    info.dataType = 1;
    info.transferType = 1;
    dlg->setup(TASK_DIALOG_ADD, info, 3);
    return dlg;
}

// Hands both folders straight to the model, as if they had been picked in the chooser, so no
// chooser has to be opened. The window must be a CFolderDlg. The warning screen calls this too, on
// a dialog it sets up itself.
void prepareAddFileTask(CKavoBaseDlg& window) {
    auto& dlg = static_cast<CFolderDlg&>(window);
    dlg.model().folderChosen(task_dialog::IDC_CHOOSE1, u"/home/ann/Documents", 14, nullptr);
    dlg.model().folderChosen(task_dialog::IDC_CHOOSE2, u"/media/ann/Backup drive/Documents from the laptop", 14, nullptr);
    dlg.setFocusItem(task_dialog::IDC_TASKNAME);
}

std::unique_ptr<CKavoBaseDlg> editMailTask() {
    auto dlg = std::make_unique<CFolderDlg>(nullptr, taskEnvironment());
    _UI_TASK_INFO info;
    info.taskName = u"Mail of the office";
    info.taskNo = 5;
    info.dataType = 2;
    info.transferType = 2;
    info.enabled = 1;
    info.folder1 = u"Mailbox - Ann Example\\Inbox";
    // Without the escapes this reads \\office-pc\Mailbox - Ann Example\Inbox, a mailbox on another
    // computer, while folder1 is a local one.
    info.folder2 = u"\\\\office-pc\\Mailbox - Ann Example\\Inbox";
    info.folder1Kind = 2;
    info.folder2Kind = 2;
    info.direction = 1;
    // The defaults are worked out from the same fixed time that the environment reports, so dates
    // in the options do not move with the real clock.
    info.options = defaultTaskOptions(march3(10, 0));
    dlg->setup(TASK_DIALOG_EDIT, info, 6);
    return dlg;
}

// Starts from the defaults and switches on enough filters and options to fill each tab. The file
// and mail sheets share this one record, which is why it carries file patterns and senders
// together.
_UI_TASK_OPTIONS sheetOptions() {
    _UI_TASK_OPTIONS o = defaultTaskOptions(march3(10, 0));
    o.nameFilterOn = 1;
    o.patternList = u"*.doc;*.txt";
    o.attributeFilterOn = 1;
    o.attributeMask = 6;
    o.dateFilterOn = 1;
    o.lowerBoundOn = 1;
    // Sixty days back from midnight on March 3 is January 3, as 2024 is a leap year: 3 days in
    // March, 29 in February and 28 in January.
    o.lowerDate = march3(0, 0) - 60 * 86400;
    o.senderFilterOn = 1;
    o.senderList = u"ann@example.org;bob@example.org";
    o.useDefaultActions = 1;
    o.deleteRedundant = 1;
    o.keepRestorePoints = 1;
    o.scheduleOn = 1;
    o.dayInterval = 2;
    // A full timestamp for 7:30 on March 3, although the field is about the time of day.
    o.timeOfDay = march3(7, 30);
    return o;
}

// Returns a maker that remembers the data type, 1 for the file sheets and 2 for the mail sheet.
// Each call builds a new dialog with its own environment, which is moved into it.
std::function<std::unique_ptr<CKavoBaseDlg>()> optionSheet(std::int32_t dataType) {
    return [dataType] {
        OptionsModel::Environment env;
        env.restorePointsExist = [](std::uint32_t, std::int32_t& exists) {
            exists = 0;
            return S_OK;
        };
        env.now = [] { return march3(10, 0); };
        auto sheet = std::make_unique<COptionDialog>(nullptr, std::move(env));
        sheet->setOptions(dataType, 3, sheetOptions());
        return sheet;
    };
}

std::function<void(CKavoBaseDlg&)> showTab(int tab) {
    return [tab](CKavoBaseDlg& window) { static_cast<COptionDialog&>(window).showTab(tab); };
}

// Expands the node of `expand` below the first root and selects its child `select`.
void expandAndSelect(CFolderTreeDlg& dlg, const std::u16string& expand, const std::u16string& select) {
    // Only the first root is searched, and it must exist, since front() on an empty list is
    // undefined.
    FolderNode& root = *dlg.model().roots().front();
    for (const auto& child : root.children) {
        // Names are compared exactly. If nothing matches, the selection stays as it was and the
        // tree still gets the focus at the end.
        if (child->text != expand) continue;
        QTreeWidgetItem* item = dlg.itemOf(child.get());
        // Expanded before the inner loop reads the children, so that nodes brought in by the
        // expansion are found as well.
        dlg.tree()->expandItem(item);
        for (const auto& inner : child->children)
            if (inner->text == select) dlg.tree()->setCurrentItem(dlg.itemOf(inner.get()));
    }
    dlg.tree()->setFocus();
}

std::unique_ptr<CKavoBaseDlg> mailBrowser() {
    // The mount table is passed in empty and the folders come from the canned source, so the
    // drives of the machine do not enter the picture.
    auto dlg = std::make_unique<CEmailDialog>(nullptr, platform::fs::MountTable{});
    dlg->model().setType(BROWSER_LOCAL_MAIL);
    dlg->setFolderSource(std::make_unique<CannedMailFolders>());
    return dlg;
}

std::unique_ptr<CKavoBaseDlg> serverAddFolder() {
    auto dlg = std::make_unique<CFolderTreeDlg>(nullptr, platform::fs::MountTable{});
    dlg->setFolderSource(std::make_unique<CannedFileFolders>());
    // The title is read from the ini manager, so the fixture has to be in place before this runs;
    // the registry entry therefore passes this function along and does not call it.
    dlg->setChooser(CIniFileMgr::getInstance()->readText(u"DLG_KREL", u"DLG_KREL_BROWSE") + u":", false);
    return dlg;
}

std::unique_ptr<CKavoBaseDlg> folderChooser() {
    auto dlg = std::make_unique<CEmailDialog>(nullptr, platform::fs::MountTable{});
    // Uses the same dialog class as the mail browser; the type set here turns it into a chooser of
    // local folders, with the canned file folders as its source.
    dlg->model().setType(BROWSER_LOCAL_FOLDERS);
    dlg->setChooser(CIniFileMgr::getInstance()->readText(u"DLG_TASKINFO", u"DLG_TASKINFO_MSG_FOLDEREMPTY1") + u":", false);
    dlg->setFolderSource(std::make_unique<CannedFileFolders>());
    return dlg;
}

} // namespace

std::shared_ptr<void> englishHomeFixture() { return std::make_shared<TaskEditFixture>(); }

void registerTaskEditScreens(ScreenRegistry& registry) {
    // The braces fill a Screen in order: name, fixture, make, prepare. The popup is left out and
    // stays empty. The fixture is named without being called, so a new home is made for each
    // window.
    registry.add({"task-add-file", fixture, addFileTask, prepareAddFileTask});
    // OK with a Folder 1 that is not on this PC: the task dialog's own warning.
    registry.add({"box-warning", fixture,
                  [] {
                      // Set up before the dialog so that it is already in place when onOK raises
                      // the warning. The caught box, not the task dialog, is what this function
                      // returns as the window to show.
                      CaughtBoxes caught;
                      auto dlg = addFileTask();
                      // Called by hand because this dialog is never given to the registry. The
                      // folders are filled in afterwards, as the start-up could overwrite them.
                      dlg->initDialog();
                      prepareAddFileTask(*dlg);
                      static_cast<CFolderDlg&>(*dlg).model().onOK();
                      // The dialog is destroyed before the box is handed over, so the box is the
                      // one window left from this step.
                      dlg.reset();
                      return caught.firstBox();
                  },
                  nullptr});
    registry.add({"task-edit-mail", fixture, editMailTask,
                  [](CKavoBaseDlg& dlg) { dlg.setFocusItem(task_dialog::IDC_DIRECTION); }});
    // The four option screens differ in just two numbers: the data type given to the sheet and the
    // tab brought to the front. Tab 0 is taken twice, since its filters are shown for files and
    // for mail.
    registry.add({"options-file-filter", fixture, optionSheet(1), showTab(0)});
    registry.add({"options-mail-filter", fixture, optionSheet(2), showTab(0)});
    registry.add({"options-default-actions", fixture, optionSheet(1), showTab(1)});
    registry.add({"options-others", fixture, optionSheet(1), showTab(2)});
    registry.add({"browser-mail", fixture, mailBrowser, [](CKavoBaseDlg& dlg) {
                      expandAndSelect(static_cast<CEmailDialog&>(dlg), u"Inbox", u"Customers");
                  }});
    registry.add({"folder-chooser", fixture, folderChooser, [](CKavoBaseDlg& dlg) {
                      expandAndSelect(static_cast<CEmailDialog&>(dlg), u"Documents", u"Reports 2024");
                  }});
    // The sharing server's Add: the same chooser, under the server's title.
    registry.add({"server-add-folder", fixture, serverAddFolder, [](CKavoBaseDlg& dlg) {
                      // The cast has to name the class that serverAddFolder makes, which is
                      // CFolderTreeDlg here and not CEmailDialog as in the two entries above.
                      expandAndSelect(static_cast<CFolderTreeDlg&>(dlg), u"Documents", u"Reports 2024");
                  }});
}

} // namespace screens
