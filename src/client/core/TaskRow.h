#pragma once
// A task row of the main window as the UI manager reaches it after an edit: the engine's row
// interface plus what an edit refreshes.
#include <cstdint>

#include "engine/interfaces/InterfaceItemDlg.h"

struct _UI_TASK_ENTRY;

class ITaskRow : public CInterfaceItemDlg {
public:
    // Takes the entry's texts and settings.
    virtual void setTaskEntry(const _UI_TASK_ENTRY& entry) = 0;
    // Shows the folder icons of the entry it holds.
    virtual void updateIcons() = 0;
    // The colour of the task name: 0xC8C8C8 disabled, 0xFFFFFF enabled.
    virtual void setTaskNameColor(std::uint32_t rgb) = 0;
    virtual void invalidate() = 0;
};
