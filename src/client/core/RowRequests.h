#pragma once
// What a task row asks of the main window. The row does no work itself: each user action, and
// its task's end in a run, goes to the main window at once and is handled before the call
// returns. The records belong to the row; the main window keeps nothing of them.
#include <cstdint>
#include <string>

#include "platform/error/HResult.h"

// The enabled check box was clicked.
struct _UI_ITEM_ENABLE {
    std::u16string taskName;
    std::int32_t enabled = 0;  // 1 ticked, 0 not
};

// The row's task finished in a run.
struct _UI_ITEM_RESULT {
    std::u16string taskName;
    std::int64_t finishTime = 0;  // seconds since 1970
    std::int32_t itemsCompleted = 0;
};

// The main window's handlers of the rows' requests (WM_ITEMDLG_ENABLE, WM_USER+1003, to
// WM_ITEMDLG_LOG, WM_USER+1009; +1008 is not used). A negative result is a refusal.
class IRowRequests {
public:
    virtual ~IRowRequests() = default;
    virtual HRESULT onItemEnable(const _UI_ITEM_ENABLE& request) = 0;     // WM_ITEMDLG_ENABLE
    virtual HRESULT onItemSyncResult(const _UI_ITEM_RESULT& result) = 0;  // WM_ITEMDLG_SYNCRESULT
    virtual HRESULT onItemEdit(std::int32_t taskNo) = 0;                  // WM_ITEMDLG_EDIT
    virtual HRESULT onItemRemove() = 0;                                   // WM_ITEMDLG_REMOVE
    virtual HRESULT onItemRestore(std::int32_t taskNo) = 0;               // WM_ITEMDLG_RESTORE
    virtual HRESULT onItemLog(std::int32_t taskNo) = 0;                   // WM_ITEMDLG_LOG
};
