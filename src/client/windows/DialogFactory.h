#pragma once
// The UI manager's dialogs as windows over the main window: the task dialog and the restore
// dialog (a maker given makes the restore dialog in its place).
#include <functional>
#include <memory>

#include "client/core/IDialogFactory.h"

class QWidget;

class CDialogFactory : public IDialogFactory {
public:
    using RestoreDialogMaker = std::function<std::unique_ptr<IRestoreDialog>(QWidget* parent)>;

    explicit CDialogFactory(QWidget* parent) : parent_(parent) {}

    std::unique_ptr<ITaskDialog> createTaskDialog() override;
    std::unique_ptr<IRestoreDialog> createRestoreDialog() override;

    void setRestoreDialogMaker(RestoreDialogMaker maker) { restoreMaker_ = std::move(maker); }

private:
    QWidget* parent_;
    RestoreDialogMaker restoreMaker_;
};
