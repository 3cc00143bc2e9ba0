/*
 * Carries run data from the worker to the window in two first-in, first-out queues, which keeps
 * each pop in step with the message posted for its push. Each queue has its own mutex, and a third
 * guards only the creation and deletion of the single instance. A pointer from getInstance is dead
 * after releaseInstance, so the release must follow the last use.
 */
#include "engine/interfaces/SyncNotifyQueue.h"

namespace {
std::mutex g_instanceMutex;
CSyncNotifyQueue* g_instance = nullptr;
} // namespace

CSyncNotifyQueue* CSyncNotifyQueue::getInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = new CSyncNotifyQueue;
    return g_instance;
}

void CSyncNotifyQueue::releaseInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    delete g_instance;
    g_instance = nullptr;
}

void CSyncNotifyQueue::pushPairProgress(const _DUVA_PAIR_PROGRESS& progress) {
    std::lock_guard<std::mutex> lock(progressMutex_);
    progress_.push_back(progress);
}

bool CSyncNotifyQueue::popPairProgress(_DUVA_PAIR_PROGRESS& out) {
    std::lock_guard<std::mutex> lock(progressMutex_);
    if (progress_.empty()) return false;
    out = progress_.front();
    progress_.pop_front();
    return true;
}

void CSyncNotifyQueue::pushTaskResult(std::int64_t finishTime, std::uint32_t itemsCompleted) {
    std::lock_guard<std::mutex> lock(resultMutex_);
    results_.push_back(_DUVA_TASK_RESULT{finishTime, itemsCompleted});
}

bool CSyncNotifyQueue::popTaskResult(_DUVA_TASK_RESULT& out) {
    std::lock_guard<std::mutex> lock(resultMutex_);
    if (results_.empty()) return false;
    out = results_.front();
    results_.pop_front();
    return true;
}

// The locks are taken one after the other, never together, so no lock order has to be kept.
void CSyncNotifyQueue::clear() {
    {
        std::lock_guard<std::mutex> lock(progressMutex_);
        progress_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(resultMutex_);
        results_.clear();
    }
    previewResult_.tasks = nullptr;
}
