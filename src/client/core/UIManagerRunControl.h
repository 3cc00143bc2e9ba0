#pragma once
// The main window's run control over the UI manager: its engine runs and stops, and the
// engine's pause event holds and releases the worker.
#include "client/core/MainWindowController.h"

class CUIManager;

class UIManagerRunControl : public IRunControl {
public:
    explicit UIManagerRunControl(CUIManager& manager) : manager_(manager) {}

    HRESULT startSync(const std::vector<_UI_TASK_ENTRY>& entries, std::int32_t closeWhenDone) override;
    HRESULT stopSync() override;
    void holdWorker() override;
    void releaseWorker() override;
    std::vector<std::u16string> failedTasks() const override;

private:
    CUIManager& manager_;
};
