#pragma once
// What the run dialogs need to be shown as a user sees them: the English texts, a home of their
// own, and an engine with folders, tasks, restore points and a log made by real runs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/records/TaskData.h"
#include "engine/interfaces/Interface.h"
#include "client/core/TaskRow.h"
#include "client/core/UIManager.h"
#include "client/windows/DialogFactory.h"
#include "engine/restore/RestorePoint.h"
#include "engine/syncmgr/SyncManager.h"
#include "platform/window/Window.h"
#include "support/TestEnv.h"
#include "support/WindowedTaskRow.h"

namespace screens {

// The built-in English UI-string file in a program folder of its own, for the scope.
class EnglishTexts {
public:
    EnglishTexts();
    ~EnglishTexts();

private:
    testenv::TempDir program_;
    std::u16string savedPath_;
    std::u16string savedFolder_;
};

// The main window's part in a run, without a window to see.
class SceneMainWindow : public CInterface {
public:
    SceneMainWindow();
    platform::window::WindowHandle getWindowHandle() override { return window_.handle(); }
    bool runFinished() const { return finished_; }
    void clear() { finished_ = false; }

private:
    bool finished_ = false;
    platform::window::ScopedWindow window_;
};

// A home, the texts and the main window's UI manager with its engine; folders under `data`.
class EngineScene {
public:
    // `seams`: how the engine reaches the files (the real access when empty).
    explicit EngineScene(SyncManagerSeams seams = {});
    ~EngineScene();

    CUIManager& ui() { return *ui_; }
    CSyncManager& engine() { return ui_->syncManager(); }
    // The main window's entries of task records.
    static std::vector<_UI_TASK_ENTRY> entries(const std::vector<_DUVA_TASK_DATA>& tasks);
    std::string dir(const std::string& rel) const { return data_.path() + "/" + rel; }
    void write(const std::string& rel, const std::string& text, std::int64_t mtime);
    _DUVA_TASK_DATA task(std::uint32_t no, const std::string& name, const std::string& folder1,
                         const std::string& folder2) const;
    // Runs the task to its end; the description of the restore point it left (empty: none).
    std::string run(const _DUVA_TASK_DATA& task);
    // The task's points from the one made at `index` (oldest first) on, newest first.
    static RestorePointList pointsFrom(std::uint32_t taskNo, std::size_t index);

    // The scene that exists now (the screens make one window at a time).
    static EngineScene* current();

private:
    testenv::ScopedHome home_;
    testenv::ScopedEnv env_;
    EnglishTexts texts_;
    testenv::TempDir data_;
    SceneMainWindow main_;
    mutable testenv::WindowedTaskRow row_;
    CDialogFactory dialogs_{nullptr};
    std::unique_ptr<CUIManager> ui_;
};

} // namespace screens
