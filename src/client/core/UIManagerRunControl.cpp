/*
 * Passes the main window's run commands on to the UI manager and its sync manager, which do the
 * work.
 */
#include "client/core/UIManagerRunControl.h"

#include "client/core/UIManager.h"
#include "common/log/DebugLog.h"
#include "engine/syncmgr/RunValues.h"
#include "platform/sync/ManualResetEvent.h"

HRESULT UIManagerRunControl::startSync(const std::vector<_UI_TASK_ENTRY>& entries, std::int32_t closeWhenDone) {
    return manager_.startSync(entries, closeWhenDone);
}

HRESULT UIManagerRunControl::stopSync() {
    return LOG_IF_FAILED(u" (CKavoDlg::stopSync)", manager_.syncManager().stopSync());
}

void UIManagerRunControl::holdWorker() {
    // pauseEvent() may give nothing; then there is nothing to reset and the call has no effect.
    if (auto event = pauseEvent()) event->reset();
}

void UIManagerRunControl::releaseWorker() { manager_.resumeSync(); }

std::vector<std::u16string> UIManagerRunControl::failedTasks() const { return manager_.syncManager().failedTasks(); }
