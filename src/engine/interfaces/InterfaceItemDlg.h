#pragma once
// The interface of a task row of the main window. The engine posts the task's messages to the
// row's window; the row's handlers call these slots.
#include <cstdint>

#include "platform/window/WindowHandle.h"

class CInterfaceItemDlg {
public:
    virtual ~CInterfaceItemDlg();
    virtual void startTaskProgress() = 0;
    virtual void updateTaskProgress(std::int32_t position, std::uint32_t itemsCompleted) = 0;
    virtual void finishTaskProgress(std::int64_t finishTime, std::uint32_t itemsCompleted) = 0;
    // The row's own window, which the engine posts the task's messages to.
    virtual platform::window::WindowHandle getWindowHandle() = 0;
};
