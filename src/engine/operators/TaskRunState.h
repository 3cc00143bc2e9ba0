#pragma once
// Everything one task of one run carries besides its items and pairs: what kind of run it is,
// the windows it talks to, the user's standing answers to conflict questions, the log labels,
// and the data access, log and restore point it works through. The task operator owns it; the
// pair processor works on it through a pointer, so a question answered "for all" while the
// pairs are carried out is seen by every later pair of the task, and a new task asks again.
//
// Used by the run's worker thread; only `stop` is written from another thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CDataIO;
class CInterface;
class CRestorePoint;
class CSyncLog;

enum class RunKind : std::uint8_t {
    Normal,         // a sync, by hand or scheduled: questions go to the main window
    Preview,        // pairing only, nothing is carried out
    PreviewedSync,  // the preview's pairs with the user's ticks: questions and progress to the preview dialog
    Restore,        // a restore point undone: progress to the restore dialog, nothing backed up
    Extract,        // saved copies written elsewhere: progress to the extract dialog
};

struct RunWindows {
    CInterface* main = nullptr;    // questions of a normal run
    CInterface* dialog = nullptr;  // the preview, restore or extract dialog of those runs
};

// What the user answered "for all remaining items" of the task.
struct ConflictAnswers {
    bool askBeforeDelete = true;
    bool askBeforeOverwrite = true;
    bool deleteAll = false;     // once not asked: delete (true) or skip
    bool overwriteAll = false;  // once not asked: overwrite (true) or skip
};

// The labels of the task log's lines, from section "LOG" of the UI-string file.
struct LogLabels {
    std::u16string success;
    std::u16string failed;
    std::u16string createItem;
    std::u16string createFolder;
    std::u16string deleteItem;
    std::u16string deleteFolder;
    std::u16string overwrite;
    std::u16string skipped;      // a name left alone
    std::u16string folderLink;   // what it was: a link to a folder
};

struct TaskRunState {
    TaskRunState();
    ~TaskRunState();
    TaskRunState(const TaskRunState&) = delete;
    TaskRunState& operator=(const TaskRunState&) = delete;

    // Where the task's conflict questions go: the preview dialog in a previewed sync (none when
    // the run has none), else the main window.
    CInterface* questionWindow() const { return kind == RunKind::PreviewedSync ? windows.dialog : windows.main; }
    // A restore undoes what restore points hold: it takes no backups and records nothing.
    bool backsUp() const { return restorePoint != nullptr && kind != RunKind::Restore; }

    RunKind kind = RunKind::Normal;
    RunWindows windows;
    ConflictAnswers answers;
    // Copies whose target exists take a new numbered name instead of replacing it (extract runs).
    bool copyRename = false;
    LogLabels labels;
    std::unique_ptr<CDataIO> dataAccess;    // set by the operator's constructor
    CSyncLog* log = nullptr;                // shared, not owned
    CRestorePoint* restorePoint = nullptr;  // not owned; null when the task keeps none
    // Set by stop() from the window thread; the walks and the pair processor look at it before
    // every element.
    std::atomic<std::int32_t> stop{0};
};
