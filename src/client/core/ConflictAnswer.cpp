#include "client/core/ConflictAnswer.h"

#include "platform/window/PromptService.h"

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
