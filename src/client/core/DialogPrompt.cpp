/*
 * Forwards each prompt with the stored owner window. show and showError leave the text and caption
 * to DialogStrings, while showWithCaption and showText put them together here and return the
 * result of messageBox.
 */
#include "client/core/DialogPrompt.h"

#include "platform/window/PromptService.h"

namespace pw = platform::window;

int DialogPrompt::show(std::u16string_view key, std::uint32_t type) const {
    return strings_.showUIMessage(owner_, key, type);
}

int DialogPrompt::showWithCaption(std::u16string_view key, std::u16string_view caption, std::uint32_t type) const {
    return pw::messageBox(owner_, strings_.getUIText(key), caption, type);
}

int DialogPrompt::showText(std::u16string_view text, std::uint32_t type) const {
    return pw::messageBox(owner_, text, strings_.productName(), type);
}

void DialogPrompt::showError(HRESULT code) const { strings_.showErrorMessage(owner_, code); }
