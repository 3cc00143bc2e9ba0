#pragma once
// The one body of every conflict question (the main window's confirmDelete and
// confirmOverwrite, the preview's confirmPreviewDelete and confirmPreviewOverwrite): what the
// question's dialog ended with, written into the engine's record.
#include <cstdint>

#include "engine/interfaces/ConflictRecords.h"

// What the dialog's buttons and box left when it ended.
struct ConflictAnswer {
    std::int32_t doForAll = 0;  // the do-for-all box
    std::int32_t chosen = 0;    // 1: Delete or Overwrite was pressed, 0: Skip
};

class IDialogItems;

// A question's controls: the button that goes ahead (Delete, Overwrite), Skip, the box.
struct ConflictButtons {
    std::int32_t action;
    std::int32_t skip;
    std::int32_t doForAll;
};

// A click in a question: the action or Skip answers it (with the box as it stands) and ends
// the dialog with IDOK; a click on the box copies its state.
void onConflictCommand(IDialogItems& items, const ConflictButtons& buttons, std::int32_t id, ConflictAnswer& answer);

// IDOK: do for all from the box, choice `goChoice` when the action was chosen, else 0.
// IDCANCEL (Esc): both 0. Any other result leaves the record as the engine filled it.
void applyConflictAnswer(int dialogResult, const ConflictAnswer& answer, std::int32_t goChoice,
                         std::int32_t& doForAll, std::int32_t& choice);

inline void applyConflictAnswer(int dialogResult, const ConflictAnswer& answer, _DUVA_DELETE_CONFLICT& record) {
    applyConflictAnswer(dialogResult, answer, CONFLICT_DELETE, record.doForAll, record.choice);
}
inline void applyConflictAnswer(int dialogResult, const ConflictAnswer& answer, _DUVA_OVERWRITE_CONFLICT& record) {
    applyConflictAnswer(dialogResult, answer, CONFLICT_OVERWRITE, record.doForAll, record.choice);
}
