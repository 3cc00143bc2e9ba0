// The run dialogs at work: the conflict questions, the preview while reviewing, while syncing
// and done, the restore window, the extract window and the log viewer, each over real folders,
// runs and restore points.
#include "RunDialogScenes.h"
#include "ScreenRegistry.h"
#include "client/core/UIManagerPreviewHost.h"
#include "client/windows/DeleteDlg.h"
#include "client/windows/LogDlg.h"
#include "client/windows/OverwriteDlg.h"
#include "client/windows/PreviewDlg.h"
#include "client/windows/RestoreDialog.h"
#include "client/windows/SaveDialog.h"
#include "engine/syncmgr/RunValues.h"
#include "engine/syncmgr/SyncTestSupport.h"
#include "support/RestorePointFiles.h"

namespace screens {

namespace {

constexpr std::int64_t kLastYear = 1700000000;  // 2023-11-14 22:13:20 UTC
constexpr std::int64_t kThisYear = 1706708707;  // 2024-01-31 13:45:07 UTC

// Any type other than DATA_TYPE_FILE gets the mail path and the smaller size, so one function
// serves both delete screens.
_DUVA_DELETE_CONFLICT deleteQuestion(std::int32_t dataType) {
    _DUVA_DELETE_CONFLICT r;
    r.taskName = u"Holiday photos";
    r.path = dataType == DATA_TYPE_FILE ? u"/home/anna/Pictures/2023/Lisbon/tram-28.jpg"
                                        : u"Personal Folders\\Inbox\\Travel\\Flight booking confirmation";
    r.size = dataType == DATA_TYPE_FILE ? 2483200 : 48500;
    r.time = kLastYear;
    r.dataType = dataType;
    return r;
}

_DUVA_OVERWRITE_CONFLICT overwriteQuestion(std::int32_t bothWays) {
    _DUVA_OVERWRITE_CONFLICT r;
    r.taskName = u"Documents";
    r.bothWays = bothWays;
    r.sourcePath = u"/home/anna/Documents/Budget 2024.ods";
    r.sourceSize = 52300;
    r.sourceTime = kThisYear;
    r.targetPath = u"/media/anna/backup/Documents/Budget 2024.ods";
    r.targetSize = 51100;
    // The target is one hour older than the source, 12:45:07 against 13:45:07 UTC, so the two
    // sides of the question differ in time as well as in size.
    r.targetTime = kThisYear - 3600;
    return r;
}

// Two tasks with something of every kind to do, and a third with nothing. When held, the files
// access holds the worker once it copied its second file, so the previewed sync stays half done.
struct PreviewScene {
    // Declared before scene because the engine is handed this object's address. Members are
    // destroyed in reverse order, so the host goes first, then the scene with its engine, and the
    // factory after both.
    synctest::HookedFactory factory;
    std::unique_ptr<EngineScene> scene;
    std::unique_ptr<UIManagerPreviewHost> host;
    std::atomic<int> copies{0};

    explicit PreviewScene(bool hold) {
        // The hook is installed before the scene is built, so data access objects that the factory
        // prepares from then on carry it. It captures this, which ties the hooks to the lifetime
        // of the PreviewScene.
        factory.prepare = [this, hold](synctest::HookedDataIO& io) {
            io.beforeCopy = [this, hold](const _DUVA_SYNC_ITEM&) {
                // Copies are counted whether or not the scene holds, but the event is reset just
                // once, when the count reaches exactly 2. Later copies, made after the destructor
                // has set the event again, do not stop the worker a second time.
                if (++copies == 2 && hold) pauseEvent()->reset();
                return S_FALSE;
            };
        };
        SyncManagerSeams seams;
        seams.operators.dataAccess = &factory;
        scene = std::make_unique<EngineScene>(seams);
        EngineScene& s = *scene;
        // In the first task Budget exists on both sides with the newer text in docs, Old notes
        // exists in backup alone, and the letters and Recipes exist in docs alone. That gives one
        // file to replace, one without a source and three to create.
        s.write("docs/Budget 2024.ods", "new budget", kThisYear);
        s.write("backup/Budget 2024.ods", "old budget", kLastYear);
        s.write("backup/Old notes.txt", "notes", kLastYear);
        s.write("docs/Letters/Landlord.odt", "letter", kThisYear);
        s.write("docs/Letters/Insurance.odt", "letter", kThisYear);
        s.write("docs/Recipes.txt", "recipes", kThisYear);
        // The second task has tram-28 alike on both sides, with the same text and time, which
        // leaves alfama as its one difference. The music folders below match completely, which is
        // what leaves the third task with nothing to do.
        s.write("pics/Lisbon/tram-28.jpg", "jpeg", kLastYear);
        s.write("pics/Lisbon/alfama.jpg", "jpeg", kLastYear);
        s.write("usb/Lisbon/tram-28.jpg", "jpeg", kLastYear);
        s.write("music/a.ogg", "ogg", kLastYear);
        s.write("music-copy/a.ogg", "ogg", kLastYear);
        host = std::make_unique<UIManagerPreviewHost>(
            s.ui(), EngineScene::entries({s.task(1, "Documents", "docs", "backup"), s.task(2, "Holiday photos", "pics", "usb"),
                                          s.task(3, "Music", "music", "music-copy")}));
    }
    ~PreviewScene() {
        // A worker held by the copy hook waits on this event. It is set here, before the members
        // are destroyed, so that the worker can go on and the engine can shut down instead of
        // waiting for it. The event may be absent, hence the check.
        if (auto ev = pauseEvent()) ev->set();
    }
};

// The make and prepare functions of a Screen are not handed the fixture, so they reach it through
// this pointer. It owns nothing and is valid while the fixture's shared pointer is held.
PreviewScene* g_preview = nullptr;

// Returns a function, so nothing is built at registration: the folders and the engine come into
// being when the fixture is called. The shared pointer keeps its deleter even when converted to
// void, so the right destructor still runs.
std::function<std::shared_ptr<void>()> previewFixture(bool hold) {
    return [hold] {
        auto scene = std::shared_ptr<PreviewScene>(new PreviewScene(hold), [](PreviewScene* s) {
            // Cleared before the delete, so the global does not point at a scene that is partly
            // torn down.
            g_preview = nullptr;
            delete s;
        });
        g_preview = scene.get();
        return scene;
    };
}

// A task with three restore points made by three runs, a day apart, and its log.
struct HistoryScene {
    EngineScene scene;
    // The initializer calls scene.task, so scene has to stay declared above this member.
    _DUVA_TASK_DATA task = scene.task(4, "Documents", "docs", "backup");

    HistoryScene() {
        // Set before the first run, because the three runs are there to leave restore points
        // behind.
        task.keepRestorePoints = 1;
        // The first run finds Budget and Recipes in docs alone, and Old notes and Minutes March in
        // backup alone. The second finds a longer Budget and a new letter; the third finds Budget
        // changed again and Recipes gone. The points therefore differ in what they hold.
        scene.write("docs/Budget 2024.ods", "budget v1", kLastYear);
        scene.write("docs/Recipes.txt", "recipes", kLastYear);
        scene.write("backup/Old notes.txt", std::string(2047, 'n'), kLastYear);
        scene.write("backup/Minutes March.odt", "minutes", kLastYear - 86400);
        const std::string first = scene.run(task);
        // The times are given by hand, so each new version of Budget needs a later one to count as
        // newer: one hour after the first here, two hours for the third.
        scene.write("docs/Budget 2024.ods", "budget v2, longer", kLastYear + 3600);
        scene.write("docs/Letters/Landlord.odt", "letter", kLastYear);
        const std::string second = scene.run(task);
        scene.write("docs/Budget 2024.ods", "budget v3", kLastYear + 7200);
        ::remove(scene.dir("docs/Recipes.txt").c_str());
        const std::string third = scene.run(task);
        // The runs follow each other directly, so their descriptions are given times afterwards:
        // 1700000000, 1700086400 and 1700172800, one day apart. Entry i of both arrays belongs to
        // the same run.
        const std::int64_t times[] = {kLastYear, kLastYear + 86400, kLastYear + 2 * 86400};
        const std::string made[] = {first, second, third};
        for (int i = 0; i < 3; ++i) testenv::setDescriptionTime(made[i], times[i]);
    }
};

HistoryScene* g_history = nullptr;

template <class Scene>
std::function<std::shared_ptr<void>()> sceneFixture(Scene*& current) {
    // Captures the global pointer by reference and fills it when the fixture is called. The
    // returned function may outlive this call, so the argument must be a variable that lives at
    // least as long, as g_history does.
    return [&current] {
        auto scene = std::shared_ptr<Scene>(new Scene, [&current](Scene* s) {
            current = nullptr;
            delete s;
        });
        current = scene.get();
        return scene;
    };
}

PreviewDlgModel& previewModel(CKavoBaseDlg& dlg) {
    // The cast is unchecked, so dlg must be a CPreviewDlg. The dialog gives out its model as
    // const; the screens need to change it, to click rows and start the sync as a user would.
    return const_cast<PreviewDlgModel&>(static_cast<CPreviewDlg&>(dlg).model());
}

} // namespace

void registerRunDialogScreens(ScreenRegistry& registry) {
    auto texts = [] { return std::make_shared<EnglishTexts>(); };
    for (const auto& [name, type] : {std::pair{"delete-file", DATA_TYPE_FILE}, std::pair{"delete-mail", DATA_TYPE_EMAIL}}) {
        // The value is copied into the lambda because the dialog is made long after this loop and
        // its variables are gone.
        registry.add(Screen{name, texts,
                            [type = type] {
                                auto dlg = std::make_unique<CDeleteDlg>();
                                dlg->setDlgInfo(deleteQuestion(static_cast<std::int32_t>(type)));
                                return std::unique_ptr<CKavoBaseDlg>(std::move(dlg));
                            },
                            {}});
    }
    for (const auto& [name, both] : {std::pair{"overwrite-both-ways", 1}, std::pair{"overwrite-one-way", 0}}) {
        registry.add(Screen{name, texts,
                            [both = both] {
                                auto dlg = std::make_unique<COverwriteDlg>();
                                dlg->setDlgInfo(overwriteQuestion(both));
                                return std::unique_ptr<CKavoBaseDlg>(std::move(dlg));
                            },
                            {}});
    }
    // This screen never starts the sync, so the hold has no effect on what it shows.
    registry.add(Screen{"preview-reviewing", previewFixture(true),
                        [] { return std::unique_ptr<CKavoBaseDlg>(std::make_unique<CPreviewDlg>(*g_preview->host)); },
                        [](CKavoBaseDlg& dlg) {
                            PreviewDlgModel& model = previewModel(dlg);
                            // The click below names a row by number, so it has to wait until the
                            // comparison is over and the list is up for review.
                            waitFor([&] { return model.state() == PreviewDlgModel::State::Reviewing; });
                            // One operation left out.
                            model.onListClick(2, PreviewDlgModel::COL_OPERATION);
                        }});
    registry.add(Screen{"preview-syncing", previewFixture(true),
                        [] { return std::unique_ptr<CKavoBaseDlg>(std::make_unique<CPreviewDlg>(*g_preview->host)); },
                        [](CKavoBaseDlg& dlg) {
                            PreviewDlgModel& model = previewModel(dlg);
                            waitFor([&] { return model.state() == PreviewDlgModel::State::Reviewing; });
                            // The row is left out before the start command, while the list is
                            // still under review.
                            model.onListClick(2, PreviewDlgModel::COL_OPERATION);
                            model.onCommand(PreviewDlgModel::IDC_START);
                            // Held at its second copy: one row done, one skipped, one under way.
                            waitFor([&] {
                                // The hook raises copies on the worker's side, while the success
                                // total belongs to the model. Waiting for both makes sure that the
                                // second copy has been reached and that the first one already
                                // shows in the summary.
                                return g_preview->copies >= 2 &&
                                       model.counter(PreviewDlgModel::SUM_TOTAL, PreviewDlgModel::SUM_COL_SUCCESS) >= 1;
                            });
                        }});
    // Done, with two operations left out: the summary adds up, the skipped ones included.
    registry.add(Screen{"preview-done", previewFixture(false),
                        [] { return std::unique_ptr<CKavoBaseDlg>(std::make_unique<CPreviewDlg>(*g_preview->host)); },
                        [](CKavoBaseDlg& dlg) {
                            PreviewDlgModel& model = previewModel(dlg);
                            waitFor([&] { return model.state() == PreviewDlgModel::State::Reviewing; });
                            // A file to delete and one to create.
                            model.onListClick(5, PreviewDlgModel::COL_OPERATION);
                            model.onListClick(6, PreviewDlgModel::COL_OPERATION);
                            model.onCommand(PreviewDlgModel::IDC_START);
                            // Nothing holds the worker in this scene, so the run can reach its end
                            // and the summary has its final numbers when the window is shown.
                            waitFor([&] { return model.state() == PreviewDlgModel::State::Done; });
                        }});
    registry.add(Screen{"restore", sceneFixture(g_history),
                        [] {
                            auto dlg = std::make_unique<CRestoreDialog>();
                            dlg->setTaskInfo(g_history->task, g_history->scene.engine(), g_history->task.taskNo);
                            return std::unique_ptr<CKavoBaseDlg>(std::move(dlg));
                        },
                        [](CKavoBaseDlg& dlg) {
                            auto& restore = static_cast<CRestoreDialog&>(dlg);
                            // A restore point can be clicked once the list has been loaded, so the
                            // click waits for that.
                            waitFor([&] { return restore.model().loaded(); });
                            const_cast<RestoreDlgModel&>(restore.model()).onListClick(1);
                        }});
    registry.add(Screen{"extract", sceneFixture(g_history),
                        [] {
                            auto dlg = std::make_unique<CSaveDialog>();
                            // Index 0 is the oldest point, so the list takes in the whole history
                            // of the task. It comes newest first, which makes back() the oldest,
                            // and its creation time is the one handed over. An empty list gives
                            // time 0.
                            const RestorePointList points = EngineScene::pointsFrom(g_history->task.taskNo, 0);
                            dlg->setRestoreInfo(points.empty() ? 0 : points.back().creationTime(), points,
                                                g_history->task, g_history->scene.engine());
                            return std::unique_ptr<CKavoBaseDlg>(std::move(dlg));
                        },
                        {}});
    registry.add(Screen{"log", sceneFixture(g_history),
                        [] {
                            auto dlg = std::make_unique<CLogDlg>();
                            // The viewer gets just the task's number and name; the fixture must be
                            // held so that the log of its three runs is there to be read.
                            dlg->setMember(static_cast<std::int32_t>(g_history->task.taskNo), g_history->task.taskName);
                            return std::unique_ptr<CKavoBaseDlg>(std::move(dlg));
                        },
                        {}});
}

} // namespace screens
