#pragma once
// Dialogs that any thread may ask for. The calling thread blocks; the dialog is made by the
// factory on the GUI thread and opened window-modal over the owner with QDialog::open() (never a
// nested exec() per request), so dialogs asked for by several threads are open side by side and
// answered in any order, each answer going back to the thread that asked.
#include <functional>

#include <QDialog>

#include "platform/window/WindowHandle.h"

namespace ui::bridge {

// Makes the dialog (the owner's child when there is an owner); null: nothing to show.
using DialogFactory = std::function<QDialog*(QWidget* owner)>;

// The dialog's result (the value QDialog::done got). 0 when the owner window is gone or its
// thread ended before the dialog opened, when the factory made nothing, or when the dialog was
// destroyed without an answer. Without an owner the dialog opens application-modal. On the GUI
// thread itself the call waits with Qt's loop running.
int runDialogFromAnyThread(platform::window::WindowHandle owner, DialogFactory factory);

} // namespace ui::bridge
