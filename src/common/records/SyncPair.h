#pragma once
// Two items that share one relative name, what the engine decided for them and what came of it.
#include <atomic>
#include <cstdint>
#include <list>

#include "common/Export.h"
#include "common/records/SyncItem.h"

// Action codes. Stored with the pairs in restore-point files: the values are fixed.
enum : std::int32_t {
    SYNC_ACTION_FILTERED = 0,
    SYNC_ACTION_SAME = 1,
    SYNC_ACTION_KEEP_NEWER_TARGET = 2,
    SYNC_ACTION_KEEP_TARGET_ONLY = 3,
    SYNC_ACTION_TYPE_CLASH = 4,
    SYNC_ACTION_CREATE = 5,
    SYNC_ACTION_DELETE = 6,
    SYNC_ACTION_ASK_DELETE = 7,
    SYNC_ACTION_OVERWRITE = 8,
    SYNC_ACTION_FOLDER_BOTH = 9,
    SYNC_ACTION_ASK_OVERWRITE = 10,
    SYNC_ACTION_ASK_OVERWRITE_BOTH_WAYS = 11,
    // A link to a folder on either side: the name is left alone on both sides and the task's
    // log says so. Nothing is carried out, so it is never stored in a restore point.
    SYNC_ACTION_SKIP_LINK = 12,
};

// Result codes, likewise fixed.
enum : std::int32_t {
    SYNC_RESULT_FAILED = 0,
    SYNC_RESULT_CREATED = 1,
    SYNC_RESULT_DELETED = 2,
    SYNC_RESULT_OVERWRITTEN = 3,
    SYNC_RESULT_NONE = 4,
};

struct _DUVA_SYNC_PAIR {
    _DUVA_SYNC_ITEM source;
    _DUVA_SYNC_ITEM target;
    std::int32_t filtered = 0;
    std::int32_t folder = 0;        // 0 for a file or message pair, else the folder's kind
    std::int32_t action = SYNC_ACTION_SAME;
    std::int32_t result = SYNC_RESULT_NONE;
    std::uint32_t pairId = 0;
    std::int32_t selected = 1;      // 0: unticked in the preview
    std::list<_DUVA_SYNC_PAIR> children;
};

using SyncPairList = std::list<_DUVA_SYNC_PAIR>;

// The process-wide pair-id counter: reset when a run starts, one id per appended pair.
class DUVA_EXPORT CPairIdCounter {
public:
    static void reset();
    static std::uint32_t next();

private:
    static std::atomic<std::uint32_t> value_;
};
