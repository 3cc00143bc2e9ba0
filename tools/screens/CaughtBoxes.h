#pragma once
// The message boxes of the product as the screenshots show them: a real call of a window's logic
// asks for its box (text, caption, buttons and icon), the call is caught on its way to the screen
// and answered at once without changing anything (Cancel, No or OK), and the box is made from
// the caught call exactly as the prompt service makes it. So a picture shows what a user sees.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/PromptService.h"
#include "ui/qt/MessageBoxDlg.h"

namespace screens {

class CaughtBoxes : public platform::window::IPromptService {
public:
    struct Box {
        std::u16string text, caption;
        std::uint32_t type = 0;
    };

    CaughtBoxes() : saved_(platform::window::promptService()) { platform::window::setPromptService(this); }
    ~CaughtBoxes() override { platform::window::setPromptService(saved_); }
    CaughtBoxes(const CaughtBoxes&) = delete;
    CaughtBoxes& operator=(const CaughtBoxes&) = delete;

    int messageBox(platform::window::WindowHandle, std::u16string_view text, std::u16string_view caption,
                   std::uint32_t type) override {
        namespace pw = platform::window;
        boxes_.push_back({std::u16string(text), std::u16string(caption), type});
        switch (type & pw::MB_TYPEMASK) {
        case pw::MB_OKCANCEL: return pw::IDCANCEL;
        case pw::MB_YESNO: return pw::IDNO;
        default: return pw::IDOK;
        }
    }
    bool callableFromAnyThread() const override { return true; }

    const std::vector<Box>& boxes() const { return boxes_; }
    // The first caught box as the prompt service shows it; null when none was asked for.
    std::unique_ptr<CKavoBaseDlg> firstBox() const {
        if (boxes_.empty()) return nullptr;
        const Box& b = boxes_.front();
        return std::make_unique<CMessageBoxDlg>(b.text, b.caption, b.type);
    }

private:
    platform::window::IPromptService* saved_;
    std::vector<Box> boxes_;
};

} // namespace screens
