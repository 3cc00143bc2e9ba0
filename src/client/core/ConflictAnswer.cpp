#include "client/core/ConflictAnswer.h"

#include "platform/window/PromptService.h"
#include "ui/core/IDialogItems.h"

void onConflictCommand(IDialogItems& items, const ConflictButtons& buttons, std::int32_t id, ConflictAnswer& answer) {
    if (id != buttons.action && id != buttons.skip && id != buttons.doForAll) return;
    // The box as it stands when the question is answered (its own notice may still be on its way).
    answer.doForAll = items.check(buttons.doForAll) != 0 ? 1 : 0;
    if (id == buttons.doForAll) return;
    answer.chosen = id == buttons.action ? 1 : 0;
    items.endDialog(platform::window::IDOK);
}

void applyConflictAnswer(int dialogResult, const ConflictAnswer& answer, std::int32_t goChoice,
                         std::int32_t& doForAll, std::int32_t& choice) {
    if (dialogResult == platform::window::IDOK) {
        doForAll = answer.doForAll;
        choice = answer.chosen != 0 ? goChoice : 0;
    } else if (dialogResult == platform::window::IDCANCEL) {
        doForAll = 0;
        choice = 0;
    }
}
