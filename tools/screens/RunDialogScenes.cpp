#include "RunDialogScenes.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "client/core/RestorePointChoice.h"
#include "engine/interfaces/SyncMessages.h"
#include "engine/syncmgr/SyncTestSupport.h"
#include "engine/uistrings/IniFileMgr.h"
#include "engine/uistrings/UiStartup.h"
#include "platform/fs/FileOps.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "support/RestorePointFiles.h"

namespace screens {

namespace {

EngineScene* g_current = nullptr;

std::u16string u16(const std::string& s) { return platform::fromUtf8(s); }

std::vector<std::string> descriptions(std::uint32_t taskNo) {
    std::u16string root;
    CRestorePoint::getRestoreRoot(root);
    return testenv::descriptionFiles(platform::toUtf8(root) + "/" + platform::toUtf8(platform::format(u"%04d", taskNo)));
}

} // namespace

EnglishTexts::EnglishTexts() {
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    savedPath_ = ini->path();
    savedFolder_ = ini->programFolder();
    ini->setProgramFolder(u16(program_.path()));
    initUIStringTable(false, u"");
}

EnglishTexts::~EnglishTexts() {
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    ini->setProgramFolder(savedFolder_);
    ini->initialize(savedPath_);
}

SceneMainWindow::SceneMainWindow()
    : window_([this](const platform::window::Message& m) {
          if (m.message == WM_SYNC_RUN_FINISHED) finished_ = true;
          return std::intptr_t{0};
      }) {}

// TZ is already set by env_ when tzset runs, which makes the C library take it up; local times
// then come out as UTC.
EngineScene::EngineScene(SyncManagerSeams seams)
    : env_(std::map<std::string, std::optional<std::string>>{{"TZ", "UTC"}}) {
    ::tzset();
    CRestorePoint::createRegistryMutex();
    CRestorePoint::setLimitSize(1024);
    UIManagerSeams s;
    s.sync = std::move(seams);
    ui_ = std::make_unique<CUIManager>(dialogs_, std::move(s));
    ui_->initializeInterface(&main_);
    g_current = this;
}

EngineScene::~EngineScene() {
    g_current = nullptr;
    // ui_ was given dialogs_ and the address of main_, so it goes while both still exist.
    ui_.reset();
}

EngineScene* EngineScene::current() { return g_current; }

void EngineScene::write(const std::string& rel, const std::string& text, std::int64_t mtime) {
    const std::string path = dir(rel);
    testenv::makeDirs(path.substr(0, path.rfind('/')));
    testenv::writeText(path, text);
    // Unix seconds become 100-nanosecond ticks: an mtime of 3600 adds 36000000000 to the epoch.
    // This follows the write, which would itself change the time.
    platform::fs::setLastWriteTime(u16(path), kFileTimeUnixEpoch + static_cast<std::uint64_t>(mtime) * 10000000ull);
}

_DUVA_TASK_DATA EngineScene::task(std::uint32_t no, const std::string& name, const std::string& folder1,
                                  const std::string& folder2) const {
    return synctest::makeTask(no, name, dir(folder1), dir(folder2), &row_);
}

std::string EngineScene::run(const _DUVA_TASK_DATA& task) {
    const std::vector<std::string> before = descriptions(task.taskNo);
    // A flag left from an earlier run would end the wait below at once.
    main_.clear();
    if (FAILED(engine().startSync({task}, 0))) return {};
    QElapsedTimer t;
    t.start();
    while (!main_.runFinished() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The first name absent before the start is the new point; if none has appeared when the wait
    // ends, the result is empty.
    for (const std::string& d : descriptions(task.taskNo))
        if (std::find(before.begin(), before.end(), d) == before.end()) return d;
    return {};
}

std::vector<_UI_TASK_ENTRY> EngineScene::entries(const std::vector<_DUVA_TASK_DATA>& tasks) {
    std::vector<_UI_TASK_ENTRY> out(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) CUIManager::taskDataToEntry(tasks[i], out[i]);
    return out;
}

RestorePointList EngineScene::pointsFrom(std::uint32_t taskNo, std::size_t index) {
    RestorePointList all;
    CRestorePoint::loadRestorePoint(all, taskNo);
    if (index >= all.size()) return {};
    return ::pointsFrom(all, RestorePointKey::of(*std::next(all.begin(), static_cast<std::ptrdiff_t>(index))));
}

} // namespace screens
