#pragma once
// The process's hand-over point for what a run's messages announce: pair progress of a
// previewed sync, finished-task results and the preview's result. Pushes come from the worker,
// pops from the window thread, one pop per message that announced one push.
#include <cstdint>
#include <deque>
#include <mutex>

#include "engine/interfaces/NotifyRecords.h"

class CSyncNotifyQueue {
public:
    // The process's queue, made on first use.
    static CSyncNotifyQueue* getInstance();
    // Deletes the queue; the next getInstance makes a new one.
    static void releaseInstance();

    void pushPairProgress(const _DUVA_PAIR_PROGRESS& progress);
    // False (and `out` untouched) when the queue is empty.
    bool popPairProgress(_DUVA_PAIR_PROGRESS& out);
    void pushTaskResult(std::int64_t finishTime, std::uint32_t itemsCompleted);
    bool popTaskResult(_DUVA_TASK_RESULT& out);
    // Empties both queues and detaches the preview result from its context list; success and
    // counts keep their values until the next preview writes them.
    void clear();

    // Written by the preview worker just before it posts WM_SYNC_PREVIEW_FINISHED, read by the
    // preview window in that message's handler.
    _DUVA_PREVIEW_RESULT& previewResult() { return previewResult_; }

private:
    CSyncNotifyQueue() = default;

    _DUVA_PREVIEW_RESULT previewResult_;
    std::mutex progressMutex_;
    std::deque<_DUVA_PAIR_PROGRESS> progress_;
    std::mutex resultMutex_;
    std::deque<_DUVA_TASK_RESULT> results_;
};
