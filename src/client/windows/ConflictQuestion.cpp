/*
 * Asks a conflict question from a worker thread and puts the answer into the caller's record. Both
 * entry points only choose the dialog class; ask() copies the record, runs the dialog on the
 * window thread and applies the result afterwards.
 */
#include "client/windows/ConflictQuestion.h"

#include <memory>

#include "client/core/ConflictAnswer.h"
#include "client/windows/DeleteDlg.h"
#include "client/windows/OverwriteDlg.h"
#include "ui/bridge/RunDialog.h"

namespace {

template <class Dialog, class Record>
HRESULT ask(platform::window::WindowHandle owner, Record* record) {
    if (!record) return E_POINTER;
    // The dialog works on this copy, so the window thread does not touch the caller's record.
    const Record question = *record;
    // Written on the window thread when the dialog ends, read here once it has.
    auto answer = std::make_shared<ConflictAnswer>();
    const int result = ui::bridge::runDialogFromAnyThread(owner, [question, answer](QWidget* parent) -> QDialog* {
        auto* dialog = new Dialog(parent);
        dialog->setDlgInfo(question);
        // The answer is copied out while the dialog still exists.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer] { *answer = dialog->answer(); });
        return dialog;
    });
    applyConflictAnswer(result, *answer, *record);
    return S_OK;
}

} // namespace

HRESULT askDeleteQuestion(platform::window::WindowHandle owner, _DUVA_DELETE_CONFLICT* record) {
    return ask<CDeleteDlg>(owner, record);
}

HRESULT askOverwriteQuestion(platform::window::WindowHandle owner, _DUVA_OVERWRITE_CONFLICT* record) {
    return ask<COverwriteDlg>(owner, record);
}
