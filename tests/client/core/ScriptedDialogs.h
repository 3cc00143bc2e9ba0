#pragma once
// The UI manager's dialogs as a test plays them: the task dialog answers by script (for OK with
// the info and decisions the script fills in), the restore dialog records what it was given.
#include <functional>
#include <memory>
#include <vector>

#include "client/core/IDialogFactory.h"
#include "client/core/IRestoreDialog.h"
#include "client/core/ITaskDialog.h"
#include "client/core/TaskNameList.h"
#include "engine/syncmgr/SyncManager.h"
#include "platform/window/PromptService.h"

namespace clienttest {

// The task dialog as a script plays it: the answer and, for OK, the info and decisions given.
struct DialogScript {
    int answer = platform::window::IDCANCEL;
    std::function<void(std::int32_t mode, const _UI_TASK_INFO& given, _UI_TASK_INFO& result, TaskEditDecisions& decisions)>
        fill;
    // What the dialog was set up with.
    std::vector<std::int32_t> modes;
    std::vector<std::int32_t> counters;
    std::vector<std::vector<std::u16string>> namesInUse;
};

class ScriptedTaskDialog : public ITaskDialog {
public:
    explicit ScriptedTaskDialog(DialogScript& script) : script_(script) {}
    HRESULT setup(std::int32_t mode, const _UI_TASK_INFO& info, std::int32_t counter) override {
        mode_ = mode;
        given_ = info;
        script_.modes.push_back(mode);
        script_.counters.push_back(counter);
        script_.namesInUse.push_back(taskNameList());
        return S_OK;
    }
    int doModal() override {
        result_ = given_;
        if (script_.answer == platform::window::IDOK && script_.fill) script_.fill(mode_, given_, result_, decisions_);
        return script_.answer;
    }
    const _UI_TASK_INFO& info() const override { return result_; }
    const TaskEditDecisions& decisions() const override { return decisions_; }

private:
    DialogScript& script_;
    std::int32_t mode_ = 0;
    _UI_TASK_INFO given_, result_;
    TaskEditDecisions decisions_;
};

struct RestoreCall {
    _DUVA_TASK_DATA task;
    CSyncManager* manager = nullptr;
    std::uint32_t taskNo = 0;
    int runs = 0;
};

class RecordingRestoreDialog : public IRestoreDialog {
public:
    explicit RecordingRestoreDialog(RestoreCall& call) : call_(call) {}
    HRESULT setTaskInfo(const _DUVA_TASK_DATA& task, CSyncManager& manager, std::uint32_t taskNo) override {
        call_.task = task;
        call_.manager = &manager;
        call_.taskNo = taskNo;
        return S_OK;
    }
    int doModal() override {
        ++call_.runs;
        return platform::window::IDOK;
    }

private:
    RestoreCall& call_;
};

class ScriptedFactory : public IDialogFactory {
public:
    DialogScript script;
    RestoreCall restore;
    bool hasRestoreDialog = true;
    std::unique_ptr<ITaskDialog> createTaskDialog() override { return std::make_unique<ScriptedTaskDialog>(script); }
    std::unique_ptr<IRestoreDialog> createRestoreDialog() override {
        if (!hasRestoreDialog) return nullptr;
        return std::make_unique<RecordingRestoreDialog>(restore);
    }
};

} // namespace clienttest
