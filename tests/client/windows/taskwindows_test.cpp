// The task editing windows on the offscreen platform: their layout and keys at three scales,
// drops by position, the options sheet's tabs and values coming back into the task dialog, the
// folder chooser's tree and rules, and the name check when the field is left.
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include "ui/core/BrowserIds.h"
#include "client/core/ClientTestSupport.h"
#include "client/core/IRestoreDialog.h"
#include "ui/core/LocalFolderSource.h"
#include "client/core/OptionIds.h"
#include "client/core/TaskDialogIds.h"
#include "client/windows/DialogFactory.h"
#include "client/windows/EmailDialog.h"
#include "client/windows/FolderDlg.h"
#include "client/windows/RestoreDialog.h"
#include "client/windows/OptionDialog.h"
#include "client/windows/OptionPage.h"
#include "client/windows/OptionTabCtrl.h"
#include "platform/fs/FileInfo.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUi.h"
#include "ui/qt/LayoutInspector.h"
#include "ui/qt/QtText.h"

// Operates the task dialog, the options sheet and the folder and mail choosers with Qt mouse, key
// and drop events, then reads back their controls and results. The user's machine is replaced by a
// fixed environment, by canned or counting folder sources and by a prompt that records messages.
// Where the task dialog opens a child window, a runner callback receives that window, works it and
// returns its result, all inside the click that opened it. A folder source is put in place before
// its window is initialised or shown, as showing it already lists folders.
DUVA_QT_UI_TESTS();

using namespace clienttest;
namespace pw = platform::window;
namespace td = task_dialog;
namespace od = option_dialog;
namespace bd = browser_dialog;

namespace {

// Fixed answers keep the tests independent of the machine: Outlook counts as installed, no task
// has restore points, and the mount table is empty. The restore point callback returns S_OK with
// exists at 0, which means a successful query and not a failed one.
TaskDialogEnvironment quietEnvironment() {
    TaskDialogEnvironment env;
    env.outlookInstalled = [] { return true; };
    env.restorePointsExist = [](std::uint32_t, std::int32_t& exists) {
        exists = 0;
        return S_OK;
    };
    env.mounts = platform::fs::MountTable{};
    return env;
}

// The add dialog built from this shows "Task 3" with a space, so the name given here is not the
// text that ends up in its field.
_UI_TASK_INFO newFileTask() {
    _UI_TASK_INFO info;
    info.taskName = u"Task3";
    info.taskNo = 3;
    info.dataType = 1;
    info.transferType = 1;
    return info;
}

// A task with both sides filled in, for the edit dialog. The second folder carries a computer name
// in front of the same mail path, and both folders have kind 2, the kind CannedMail gives its
// Inbox.
_UI_TASK_INFO storedMailTask() {
    _UI_TASK_INFO info;
    info.taskName = u"Mail";
    info.taskNo = 5;
    info.dataType = 2;
    info.transferType = 2;
    info.enabled = 1;
    info.folder1 = u"Mailbox\\Inbox";
    info.folder2 = u"\\\\pc2\\Mailbox\\Inbox";
    info.folder1Kind = info.folder2Kind = 2;
    info.direction = 1;
    return info;
}

// A mail profile's stores, with sub-folders listed when asked.
class CannedMail : public IFolderSource {
public:
    // Counts the calls to listSubFolders alone; listing the roots does not add to it.
    int listings = 0;
    // Inbox is delivered as a child of its store and is in the tree from the start. It claims
    // sub-folders but brings none along, so the browser has to ask listSubFolders for them when it
    // is expanded.
    HRESULT listRoots(FolderItemList& roots) override {
        _DUVA_FOLDER_ITEM store;
        store.name = u"Mailbox";
        store.hasSubFolders = 1;
        _DUVA_FOLDER_ITEM inbox;
        inbox.name = u"Inbox";
        inbox.hasSubFolders = 1;
        inbox.folderKind = 2;
        store.children.push_back(inbox);
        roots.push_back(store);
        return S_OK;
    }
    // Gives the same single folder for whatever path is asked. Its kind 7 differs from Inbox's 2,
    // so a test can tell whose kind came back, and without hasSubFolders the tree ends here.
    HRESULT listSubFolders(const std::u16string&, FolderItemList& folders) override {
        ++listings;
        _DUVA_FOLDER_ITEM f;
        f.name = u"Customers";
        f.folderKind = 7;
        folders.push_back(f);
        return S_OK;
    }
    // Mail paths are joined with a backslash, so Mailbox, Inbox and Customers become
    // Mailbox\Inbox\Customers.
    std::u16string join(const std::u16string& parent, const std::u16string& name) const override {
        return parent + u'\\' + name;
    }
};

// Lists real folders through the base class and counts each request first, which shows whether the
// chooser keeps what it has already listed.
class CountingFolders : public LocalFolderSource {
public:
    using LocalFolderSource::LocalFolderSource;
    int listings = 0;
    HRESULT listSubFolders(const std::u16string& path, FolderItemList& folders) override {
        ++listings;
        return LocalFolderSource::listSubFolders(path, folders);
    }
};

// Looks for the whole text at any depth and returns the first match, or null. Only items already
// in the tree can be found, so a folder below one that has not been expanded yet is missed.
QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// Adds one failure for each problem and goes on, so a single run reports all of them, each with
// its scale. It serves whole dialogs and the single pages of the options sheet alike.
void expectCleanLayout(CKavoBaseDlg& dialog, int dpi) {
    for (const std::string& problem : ui::qt::describeProblems(dialog)) ADD_FAILURE() << dpi << ": " << problem;
    for (const std::string& problem : ui::qt::checkKeys(dialog)) ADD_FAILURE() << dpi << ": " << problem;
}

// Members are built in this order and destroyed in reverse, so the home directory is in place
// before the texts and outlives them. Messages raised by the dialogs are collected in
// prompt.shown, where the tests read them.
class TaskWindowsTest : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    EnglishUiFile texts;
    clienttest::ScriptedPrompt prompt;
    testenv::TempDir data;
};

} // namespace

TEST_F(TaskWindowsTest, EveryWindowLaysOutCleanlyAtThreeScales) {
    for (int dpi : {96, 144, 192}) {
        // Each window below lives in a block of its own, so it is gone before the next one is
        // built and before the scale is put back.
        qttest::ScopedDpi scale(dpi);
        {
            CFolderDlg add(nullptr, quietEnvironment());
            ASSERT_EQ(add.setup(TASK_DIALOG_ADD, newFileTask(), 3), S_OK);
            add.initDialog();
            // Hands the folder to the model directly, without a chooser, so that the layout is
            // checked with a path in the fields.
            add.model().folderChosen(td::IDC_CHOOSE1, u"/home/ann/Documents", 14, nullptr);
            expectCleanLayout(add, dpi);
            EXPECT_EQ(add.itemText(td::IDC_TASKNAME), u"Task 3");
            EXPECT_EQ(add.windowTitle(), QStringLiteral("Add Task"));
        }
        {
            CFolderDlg edit(nullptr, quietEnvironment());
            ASSERT_EQ(edit.setup(TASK_DIALOG_EDIT, storedMailTask(), 6), S_OK);
            edit.initDialog();
            expectCleanLayout(edit, dpi);
            EXPECT_EQ(edit.windowTitle(), QStringLiteral("Edit Task"));
            EXPECT_TRUE(edit.isItemVisible(td::IDC_MAIL_PICTURE1));
        }
        for (std::int32_t dataType : {1, 2}) {
            COptionDialog sheet;
            sheet.setDefaultOptions(dataType, 3);
            sheet.initDialog();
            expectCleanLayout(sheet, dpi);
            for (int tab = 0; tab < 3; ++tab) {
                sheet.showTab(tab);
                ASSERT_NE(sheet.page(tab), nullptr);
                // The sheet is initialised but never shown, so isVisible would be false for every
                // page. isHidden tells whether the page itself was hidden, whatever the state of
                // its parent.
                EXPECT_FALSE(sheet.page(tab)->isHidden());
                expectCleanLayout(*sheet.page(tab), dpi);
            }
        }
        {
            CEmailDialog browser(nullptr, platform::fs::MountTable{});
            browser.model().setType(BROWSER_LOCAL_MAIL);
            browser.setFolderSource(std::make_unique<CannedMail>());
            browser.initDialog();
            expectCleanLayout(browser, dpi);
            // The field for typing a path belongs to the folder chooser; the mail browser goes
            // without it. The last block checks the opposite case.
            EXPECT_FALSE(browser.isItemVisible(bd::IDC_FOLDER_NAME));
        }
        {
            CEmailDialog chooser(nullptr, platform::fs::MountTable{});
            chooser.setDlgType(BROWSER_LOCAL_FOLDERS);
            chooser.setChooser(u"Please choose Folder 1:", false);
            chooser.initDialog();
            expectCleanLayout(chooser, dpi);
            EXPECT_TRUE(chooser.isItemVisible(bd::IDC_FOLDER_NAME));
        }
    }
}

TEST_F(TaskWindowsTest, DroppedFoldersLandByTheirPosition) {
    testenv::makeDirs(data / "one");
    testenv::makeDirs(data / "two");
    CFolderDlg dlg(nullptr, quietEnvironment());
    ASSERT_EQ(dlg.setup(TASK_DIALOG_ADD, newFileTask(), 3), S_OK);
    qttest::showActive(dlg);
    EXPECT_TRUE(dlg.acceptDrops());
    for (std::int32_t id : {td::IDC_TASKNAME, td::IDC_FOLDER1, td::IDC_FOLDER2})
        EXPECT_FALSE(dlg.item(id)->acceptDrops()) << "the field would take the drop as text";

    // Sends the enter and drop events straight to the dialog at the centre of the target field, so
    // the dialog must work out from the position which field is meant. The data can live on the
    // stack, because sendEvent returns only after the event has been handled.
    auto drop = [&](std::int32_t target, const std::string& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        const QPointF at = dlg.item(target)->geometry().center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &event);
    };
    // Folder 2 is filled first, so a dialog that simply took the next empty field would fail.
    drop(td::IDC_FOLDER2, data / "two");
    drop(td::IDC_FOLDER1, data / "one");
    // A drop on the name field must leave both the name and folder 1 as they were.
    drop(td::IDC_TASKNAME, data / "two");
    EXPECT_EQ(u8(dlg.itemText(td::IDC_FOLDER1)), data / "one");
    EXPECT_EQ(u8(dlg.itemText(td::IDC_FOLDER2)), data / "two");
    EXPECT_EQ(dlg.itemText(td::IDC_NAME1), u"one");
    EXPECT_EQ(dlg.itemText(td::IDC_TASKNAME), u"Task 3");
    dlg.hide();
}

TEST_F(TaskWindowsTest, TheSheetsTabsSwitchAndItsValuesComeBackIntoTheTaskDialog) {
    testenv::makeDirs(data / "one");
    testenv::makeDirs(data / "two");
    CFolderDlg dlg(nullptr, quietEnvironment());
    ASSERT_EQ(dlg.setup(TASK_DIALOG_ADD, newFileTask(), 3), S_OK);
    qttest::showActive(dlg);
    int sheets = 0;
    // The runner stands in for the modal run of the sheet and is called from within the click on
    // the option button. The result it returns tells the task dialog how the sheet was closed.
    dlg.setSheetRunner([&](COptionDialog& sheet) {
        ++sheets;
        qttest::showActive(sheet);
        COptionTabCtrl* tabs = sheet.tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(2).center());
        EXPECT_TRUE(sheet.page(2)->isVisible());
        EXPECT_FALSE(sheet.page(0)->isVisible());
        QTest::keyClick(&sheet, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_TRUE(sheet.page(0)->isVisible()) << "Ctrl+Tab goes round";
        QTest::keyClick(&sheet, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(sheet.page(2)->isVisible()) << "Ctrl+Shift+Tab goes back";
        // From the last tab round to page 0 again, which holds the filters used next.
        QTest::keyClick(&sheet, Qt::Key_Tab, Qt::ControlModifier);

        COptionPage* filters = sheet.page(0);
        QWidget* nameFilter = filters->item(od::IDC_FILE_NAME_FILTER);
        // Clicks near the left edge at half height and not in the centre, since the item may be
        // wider than the part that reacts to the mouse.
        QTest::mouseClick(nameFilter, Qt::LeftButton, Qt::NoModifier, QPoint(4, nameFilter->height() / 2));
        qttest::waitUntil([&] { return filters->isItemEnabled(od::IDC_FILE_PATTERNS); });
        EXPECT_TRUE(filters->isItemEnabled(od::IDC_FILE_PATTERNS));
        filters->setFocusItem(od::IDC_FILE_PATTERNS);
        QTest::keyClicks(filters->item(od::IDC_FILE_PATTERNS), QStringLiteral("*.pdf"));
        QTest::mouseClick(sheet.item(od::IDC_OK), Qt::LeftButton);
        return sheet.result();
    });
    QTest::mouseClick(dlg.item(td::IDC_OPTION), Qt::LeftButton);
    // Stops here if the sheet was not opened exactly once, as the option checks below would then
    // mean nothing.
    ASSERT_EQ(sheets, 1);

    // The folders are entered after the sheet has closed, so the options also have to survive
    // later edits until OK collects everything.
    dlg.setItemText(td::IDC_FOLDER1, u16(data / "one"));
    dlg.setItemText(td::IDC_FOLDER2, u16(data / "two"));
    QTest::mouseClick(dlg.item(td::IDC_OK), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), pw::IDOK);
    EXPECT_EQ(dlg.info().options.nameFilterOn, 1);
    EXPECT_EQ(dlg.info().options.patternList, u"*.pdf");
    EXPECT_EQ(dlg.info().options.dayInterval, 1);
    // The streamed text is evaluated only when the check fails, and then the list has a first
    // entry.
    EXPECT_TRUE(prompt.shown.empty()) << prompt.texts()[0];
}

TEST_F(TaskWindowsTest, TheChooserListsAFolderOnceAndRefusesANetworkMount) {
    for (const char* d : {"docs/2024", "share/inner"}) testenv::makeDirs(data / d);
    std::u16string root, share;
    // The temporary directory may be reached through a symbolic link. Resolving both paths makes
    // them comparable with the mount table and with the path the chooser returns at the end.
    ASSERT_EQ(platform::fs::resolvePath(u16(data.path()), root), S_OK);
    ASSERT_EQ(platform::fs::resolvePath(u16(data / "share"), share), S_OK);
    // Nothing is really mounted: share is an ordinary directory that this table declares to be on
    // nfs4, while the rest falls under the ext4 root.
    CEmailDialog chooser(nullptr, platform::fs::MountTable({{u"/", "ext4", "/dev/sda1"}, {share, "nfs4", "srv:/x"}}));
    chooser.model().setType(BROWSER_LOCAL_FOLDERS);
    auto source = std::make_unique<CountingFolders>(root);
    // Ownership moves to the chooser, so this pointer is for reading the counter and is good only
    // while the chooser keeps the source.
    CountingFolders* counting = source.get();
    chooser.setFolderSource(std::move(source));
    chooser.setChooser(u"Please choose Folder 1:", false);
    qttest::showActive(chooser);
    // Showing the window already lists folders. The count so far is taken as a base, so the check
    // below is about docs alone.
    const int topListings = counting->listings;

    QTreeWidget* tree = chooser.tree();
    QTreeWidgetItem* docs = findItem(tree, QStringLiteral("docs"));
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->childCount(), 1) << "a placeholder";
    tree->expandItem(docs);
    tree->collapseItem(docs);
    tree->expandItem(docs);
    // Two expansions with a collapse between them cost one listing: the second uses the items
    // already there.
    EXPECT_EQ(counting->listings, topListings + 1);
    ASSERT_EQ(docs->childCount(), 1);
    // The child count was 1 with the placeholder and is 1 again with the real folder, so only the
    // text proves that one replaced the other.
    EXPECT_EQ(docs->child(0)->text(0), QStringLiteral("2024"));

    tree->setCurrentItem(findItem(tree, QStringLiteral("share")));
    // The path of the network mount is still shown in the field, but OK is disabled until a local
    // folder is chosen.
    EXPECT_FALSE(chooser.isItemEnabled(bd::IDC_OK));
    EXPECT_EQ(chooser.itemText(bd::IDC_FOLDER_NAME), share);
    tree->setCurrentItem(docs->child(0));
    EXPECT_TRUE(chooser.isItemEnabled(bd::IDC_OK));
    QTest::mouseClick(chooser.item(bd::IDC_OK), Qt::LeftButton);
    EXPECT_EQ(chooser.result(), pw::IDOK);
    std::u16string path;
    _FOLDER_ICON icon;
    std::int32_t kind = 0;
    ASSERT_EQ(chooser.getResult(path, icon, kind), S_OK);
    EXPECT_EQ(path, root + u"/docs/2024");
}

TEST_F(TaskWindowsTest, TheMailBrowserMirrorsTheTreeAndReturnsTheChosenFolder) {
    CEmailDialog browser(nullptr, platform::fs::MountTable{});
    browser.model().setType(BROWSER_LOCAL_MAIL);
    auto source = std::make_unique<CannedMail>();
    CannedMail* canned = source.get();
    browser.setFolderSource(std::move(source));
    qttest::showActive(browser);
    QTreeWidget* tree = browser.tree();
    tree->setCurrentItem(findItem(tree, QStringLiteral("Mailbox")));
    EXPECT_FALSE(browser.isItemEnabled(bd::IDC_OK)) << "a store is no folder";
    QTreeWidgetItem* inbox = findItem(tree, QStringLiteral("Inbox"));
    ASSERT_NE(inbox, nullptr);
    tree->expandItem(inbox);
    // Inbox came with the roots, so its expansion is the first request for sub-folders.
    EXPECT_EQ(canned->listings, 1);
    QTreeWidgetItem* customers = findItem(tree, QStringLiteral("Customers"));
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->childCount(), 0) << "no sub-folders, no placeholder";
    tree->setCurrentItem(customers);
    QTest::mouseClick(browser.item(bd::IDC_OK), Qt::LeftButton);
    std::u16string path;
    _FOLDER_ICON icon;
    std::int32_t kind = 0;
    browser.getResult(path, icon, kind);
    // The path is built from the names of all the levels above the item, while the kind is the
    // chosen folder's own.
    EXPECT_EQ(path, u"Mailbox\\Inbox\\Customers");
    EXPECT_EQ(kind, 7);
}

TEST_F(TaskWindowsTest, TheTaskDialogTakesTheChoosersFolderAndChecksTheNameWhenLeft) {
    testenv::makeDirs(data / "docs");
    CFolderDlg dlg(nullptr, quietEnvironment());
    ASSERT_EQ(dlg.setup(TASK_DIALOG_ADD, newFileTask(), 3), S_OK);
    qttest::showActive(dlg);
    std::u16string description;
    dlg.setChooserRunner([&](CEmailDialog& chooser) {
        // The source is swapped before the chooser is shown, which limits the tree to the test's
        // own directory.
        chooser.setFolderSource(std::make_unique<LocalFolderSource>(u16(data.path())));
        qttest::showActive(chooser);
        description = chooser.itemText(bd::IDC_DESCRIPTION);
        chooser.setFocusItem(bd::IDC_FOLDER_NAME);
        // The field is emptied and the path typed key by key, so the result must come from the
        // text and not from a choice in the tree.
        chooser.setItemText(bd::IDC_FOLDER_NAME, {});
        QTest::keyClicks(chooser.item(bd::IDC_FOLDER_NAME), QString::fromStdString(data / "docs"));
        QTest::mouseClick(chooser.item(bd::IDC_OK), Qt::LeftButton);
        return chooser.result();
    });
    QTest::mouseClick(dlg.item(td::IDC_CHOOSE1), Qt::LeftButton);
    // The chooser's description is the text for an empty folder 1 with a colon added, so a change
    // to that text shows up in both places.
    EXPECT_EQ(u8(description), uiText("DLG_TASKINFO", "DLG_TASKINFO_MSG_FOLDEREMPTY1") + ":");
    EXPECT_EQ(u8(dlg.itemText(td::IDC_FOLDER1)), data / "docs");
    EXPECT_EQ(dlg.itemText(td::IDC_NAME1), u"docs");

    // The chooser was the active window, and moving the focus works reliably only in an active
    // one, so the dialog is activated again first.
    qttest::showActive(dlg);
    dlg.setFocusItem(td::IDC_TASKNAME);
    dlg.setItemText(td::IDC_TASKNAME, u"a:b");
    // Moving the focus away from the name is what sets off the check. The message carries the
    // refused name as its caption.
    dlg.setFocusItem(td::IDC_FOLDER2);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(u8(prompt.shown[0].text), uiText("DLG_TASKINFO", "DLG_TASKINFO_MSG_TASKNAME3"));
    EXPECT_EQ(prompt.shown[0].caption, u"a:b");

    // Going from the name to OK shows the message once, from OK's check, with the name trimmed.
    prompt.shown.clear();
    dlg.setFocusItem(td::IDC_TASKNAME);
    dlg.setItemText(td::IDC_TASKNAME, u" c:d ");
    QTest::mouseClick(dlg.item(td::IDC_OK), Qt::LeftButton);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].caption, u"c:d");
    // Folder 2 is still empty here as well, yet only the name is reported, and the dialog is not
    // accepted.
    EXPECT_FALSE(dlg.result() == pw::IDOK);
    dlg.hide();
}

TEST_F(TaskWindowsTest, TheFactoryMakesTheTaskDialogAndTheRestoreDialogOrAMakersInstead) {
    CDialogFactory factory(nullptr);
    // The temporary owner lives until the end of the statement, so the raw pointer is valid for
    // the cast and the dialog is destroyed right after.
    EXPECT_NE(dynamic_cast<CFolderDlg*>(factory.createTaskDialog().get()), nullptr);
    EXPECT_NE(dynamic_cast<CRestoreDialog*>(factory.createRestoreDialog().get()), nullptr);
    int made = 0;
    // Returns an empty pointer on purpose, since the test looks only at whether the factory called
    // the maker.
    factory.setRestoreDialogMaker([&](QWidget*) {
        ++made;
        return std::unique_ptr<IRestoreDialog>();
    });
    factory.createRestoreDialog();
    EXPECT_EQ(made, 1);
}
