#pragma once
// What a run leaves for its windows beside the messages that announce it.
#include <cstdint>
#include <list>

#include "common/records/TaskContext.h"

using TaskContextList = std::list<_DUVA_TASK_CONTEXT>;

// One carried-out pair of a previewed sync.
struct _DUVA_PAIR_PROGRESS {
    std::uint32_t pairId = 0;
    std::int32_t progress = 0;     // of the run, 0 to 10000
    std::int32_t created = 0;      // 1 done, -1 failed, 0 not this kind
    std::int32_t deleted = 0;
    std::int32_t overwritten = 0;
    std::int32_t skipped = 0;      // 1 skipped

    friend bool operator==(const _DUVA_PAIR_PROGRESS&, const _DUVA_PAIR_PROGRESS&) = default;
};

// 2010-01-01 00:00:00 local time, as seconds since 1970.
std::int64_t defaultTaskResultTime();

// The end of one task, for its row.
struct _DUVA_TASK_RESULT {
    std::int64_t finishTime = defaultTaskResultTime();
    std::uint32_t itemsCompleted = 0;  // created + deleted + overwritten
};

// The end of a preview.
struct _DUVA_PREVIEW_RESULT {
    TaskContextList* tasks = nullptr;  // the run's contexts
    std::int32_t success = 1;          // 1 = no error was logged
    std::uint32_t creates = 0;
    std::uint32_t deletes = 0;
    std::uint32_t overwrites = 0;
};
