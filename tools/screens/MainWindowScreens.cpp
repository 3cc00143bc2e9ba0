// The client's main window as a user meets it: empty with its welcome, with three tasks (a file
// task, a disabled one, a mail task) and each row's look, while a run is under way with its bar
// moving, and the about box with the installed version; and the boxes the main window asks for,
// each from the window's own call: a run whose task lost its Folder 1, the question before a
// task is removed, the note when no task is selected, the error of an about box without a
// version.
#include <atomic>

#include "CaughtBoxes.h"
#include "RunDialogScenes.h"
#include "ScreenRegistry.h"
#include "client/core/InstalledVersion.h"
#include "client/core/MainWindowIds.h"
#include "client/windows/AboutDlg.h"
#include "client/windows/ItemDlg.h"
#include "client/windows/KavoDlg.h"
#include "common/ProductNames.h"
#include "engine/syncmgr/RunValues.h"
#include "engine/syncmgr/SyncTestSupport.h"
#include "engine/taskstore/SyncTaskManager.h"
#include "support/TestEnv.h"
#include "ui/qt/DlgListBox.h"

namespace screens {

namespace {

constexpr std::int64_t kCreated = 1700000000;  // 2023-11-14 22:13:20 UTC
constexpr std::int64_t kLastRun = 1706708707;  // 2024-01-31 13:45:07 UTC

// A home with the English texts, an installed version, and task files over folders of its own.
// The worker of a run is held at its third copy, so a run stays under way with its bar part done.
struct MainScene {
    testenv::ScopedHome home;
    testenv::ScopedEnv env{std::map<std::string, std::optional<std::string>>{
        {"TZ", "UTC"}, {"DUVA_HKLM_DB", home.home() + "/etc/registry.db"}}};
    EnglishTexts texts;
    synctest::HookedFactory factory;
    std::atomic<int> copies{0};

    explicit MainScene(bool installed = true) {
        ::tzset();
        if (installed) writeInstalledVersion(product::kClientRegKey, u"2.0.1.5");
        factory.prepare = [this](synctest::HookedDataIO& io) {
            io.beforeCopy = [this](const _DUVA_SYNC_ITEM&) {
                if (++copies == 3) pauseEvent()->reset();
                return S_FALSE;
            };
        };
    }
    ~MainScene() {
        if (auto ev = pauseEvent()) ev->set();
    }
    std::string dir(const std::string& rel) const { return home.home() + "/" + rel; }
    void write(const std::string& rel, const std::string& text) {
        testenv::makeDirs(dir(rel.substr(0, rel.rfind('/'))));
        testenv::writeText(dir(rel), text);
    }
    static void store(const _DUVA_TASK_DATA& task) {
        CSyncTaskManager tasks;
        if (SUCCEEDED(tasks.initialize())) tasks.addTask(task);
    }
    // Three tasks: documents to a backup drive (ran before), photos (disabled), and mail.
    void addTasks() {
        for (const char* f : {"Budget 2024.ods", "Letters/Landlord.odt", "Letters/Insurance.odt", "Recipes.txt",
                              "Minutes March.odt", "Tax 2023.pdf"})
            write(std::string("Documents/") + f, "text");
        testenv::makeDirs(dir("media/backup/Documents"));
        testenv::makeDirs(dir("Pictures/Lisbon"));
        testenv::makeDirs(dir("media/usb/Lisbon"));
        _DUVA_TASK_DATA docs = synctest::makeTask(1, "Documents", dir("Documents"), dir("media/backup/Documents"), nullptr);
        docs.modifyTime = kCreated;
        docs.lastSyncTime = kLastRun;
        docs.itemsCompleted = 12;
        store(docs);
        _DUVA_TASK_DATA photos = synctest::makeTask(2, "Holiday photos", dir("Pictures/Lisbon"), dir("media/usb/Lisbon"), nullptr);
        photos.direction = SYNC_DIRECTION_BOTH;
        photos.enabled = 0;
        photos.modifyTime = kCreated;
        photos.lastSyncTime = uiTimeNever();
        store(photos);
        _DUVA_TASK_DATA mail;
        mail.taskNo = 3;
        mail.taskName = u"Mail archive";
        mail.folder1 = u"Personal Folders\\Inbox";
        mail.folder2 = u"Archive 2023\\Inbox";
        mail.direction = SYNC_DIRECTION_2_TO_1;
        mail.dataType = DATA_TYPE_EMAIL;
        mail.transferType = TRANSFER_TYPE_LOCAL;
        mail.enabled = 1;
        mail.modifyTime = kCreated;
        mail.lastSyncTime = uiTimeNever();
        store(mail);
    }
    std::unique_ptr<CKavoBaseDlg> window() {
        UIManagerSeams seams;
        seams.sync.operators.dataAccess = &factory;
        return std::make_unique<CKavoDlg>(nullptr, std::move(seams));
    }
};

MainScene* g_main = nullptr;

// `change`: what happens to the scene after its tasks were saved.
std::function<std::shared_ptr<void>()> mainFixture(bool withTasks, bool installed = true,
                                                   std::function<void(MainScene&)> change = {}) {
    return [withTasks, installed, change] {
        auto scene = std::shared_ptr<MainScene>(new MainScene(installed), [](MainScene* s) {
            g_main = nullptr;
            delete s;
        });
        if (withTasks) scene->addTasks();
        if (change) change(*scene);
        g_main = scene.get();
        return scene;
    };
}

CKavoDlg& mainOf(CKavoBaseDlg& dlg) { return static_cast<CKavoDlg&>(dlg); }

// The first box the main window asks for in `act`, made as the prompt service makes it; the
// window itself is not shown.
std::function<std::unique_ptr<CKavoBaseDlg>()> mainWindowBox(std::function<void(CKavoDlg&)> act) {
    return [act] {
        CaughtBoxes caught;
        std::unique_ptr<CKavoBaseDlg> window = g_main->window();
        window->initDialog();
        act(mainOf(*window));
        waitFor([&] { return !caught.boxes().empty(); });
        window.reset();
        return caught.firstBox();
    };
}

} // namespace

void registerMainWindowScreens(ScreenRegistry& registry) {
    registry.add(Screen{"main-empty", mainFixture(false), [] { return g_main->window(); }, {}});
    // The disabled task selected: its buttons show over its grey background.
    registry.add(Screen{"main-rows", mainFixture(true), [] { return g_main->window(); },
                        [](CKavoBaseDlg& dlg) { mainOf(dlg).rowList()->selectItem(1); }});
    registry.add(Screen{"main-rows-mail-selected", mainFixture(true), [] { return g_main->window(); }, {}});
    // Start: the documents task runs, held at its third copy with its bar part done.
    registry.add(Screen{"main-syncing", mainFixture(true), [] { return g_main->window(); },
                        [](CKavoBaseDlg& dlg) {
                            CKavoDlg& main = mainOf(dlg);
                            main.controller().onStartStop();
                            CItemDlg* row = main.row(0);
                            waitFor([&] {
                                return g_main->copies >= 3 && row && row->itemPos(task_row::IDC_PROGRESS) > 0;
                            });
                        }});
    // Start with the documents' Folder 1 deleted since the task was saved (the mail task off):
    // the run's end.
    registry.add(Screen{"box-run-failed", mainFixture(true, true, [](MainScene& scene) {
                            testenv::removeTree(scene.dir("Documents"));
                            CSyncTaskManager tasks;
                            std::vector<_DUVA_TASK_DATA*> all;
                            if (FAILED(tasks.initialize()) || FAILED(tasks.loadAllTasks(all))) return;
                            for (_DUVA_TASK_DATA* task : all)
                                if (task->dataType == DATA_TYPE_EMAIL) {
                                    task->enabled = 0;
                                    tasks.updateTask(task->taskName, *task);
                                }
                        }),
                        mainWindowBox([](CKavoDlg& main) { main.controller().onStartStop(); }), {}});
    registry.add(Screen{"box-question", mainFixture(true), mainWindowBox([](CKavoDlg& main) {
                            main.rowList()->selectItem(0);
                            main.controller().onItemRemove();
                        }),
                        {}});
    registry.add(Screen{"box-information", mainFixture(true), mainWindowBox([](CKavoDlg& main) {
                            main.rowList()->selectItem(-1);
                            main.controller().onItemEdit(1);
                        }),
                        {}});
    registry.add(Screen{"box-error", mainFixture(false, false),
                        mainWindowBox([](CKavoDlg& main) { main.controller().onAbout(); }), {}});
    registry.add(Screen{"about", mainFixture(false),
                        [] {
                            auto about = std::make_unique<CAboutDlg>();
                            about->initialize();
                            return std::unique_ptr<CKavoBaseDlg>(std::move(about));
                        },
                        {}});
}

} // namespace screens
