#pragma once
// Where the UI manager gets its dialogs: the window layer makes them over the main window;
// tests script them.
#include <memory>

class IRestoreDialog;
class ITaskDialog;

class IDialogFactory {
public:
    virtual ~IDialogFactory() = default;
    virtual std::unique_ptr<ITaskDialog> createTaskDialog() = 0;
    // Null while no restore dialog can be made.
    virtual std::unique_ptr<IRestoreDialog> createRestoreDialog() = 0;
};
