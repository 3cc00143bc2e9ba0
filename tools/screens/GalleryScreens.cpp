#include "Gallery.h"
#include "ScreenRegistry.h"
#include "platform/window/PromptService.h"
#include "ui/qt/MessageBoxDlg.h"

namespace screens {

void registerGalleryScreens(ScreenRegistry& registry) {
    struct Variant {
        const char* name;
        CGalleryDlg::Focus focus;
        std::int32_t hover;
    };
    const Variant variants[] = {
        {"gallery", CGalleryDlg::Focus::Button, CGalleryDlg::ID_FOOTER_HELP},
        {"gallery-checkbox-focus", CGalleryDlg::Focus::CheckBox, CGalleryDlg::ID_IMG_NORMAL},
        {"gallery-edit-focus", CGalleryDlg::Focus::Edit, CGalleryDlg::ID_FOOTER_ADD},
    };
    for (const auto& [name, focus, hover] : variants) {
        registry.add(Screen{
            name,
            [] { return std::make_shared<GalleryTexts>(); },
            [] { return std::make_unique<CGalleryDlg>(); },
            [focus = focus, hover = hover](CKavoBaseDlg& dlg) { static_cast<CGalleryDlg&>(dlg).prepare(focus, hover); },
        });
    }
    // The message boxes of the four kinds, with texts the windows show.
    namespace pw = platform::window;
    struct Box {
        const char* name;
        const char16_t* text;
        const char16_t* caption;
        std::uint32_t type;
    };
    const Box boxes[] = {
        {"msgbox-information", u"Please select a task.", u"BRIMVALE Duvanel", pw::MB_OK | pw::MB_ICONINFORMATION},
        {"msgbox-question", u"Do you want to remove the selected task?", u"BRIMVALE Duvanel",
         pw::MB_OKCANCEL | pw::MB_ICONQUESTION},
        {"msgbox-warning", u"Are you sure to exit Kestrom? Maybe some user has connected to it.", u"BRIMVALE Kestrom",
         pw::MB_YESNO | pw::MB_ICONEXCLAMATION},
        {"msgbox-error",
         u"There are some items which cannot be synchronized, please check the log for detail information.",
         u"BRIMVALE Duvanel", pw::MB_OK | pw::MB_ICONERROR},
    };
    for (const Box& box : boxes)
        registry.add(Screen{box.name, englishHomeFixture,
                            [box] { return std::make_unique<CMessageBoxDlg>(box.text, box.caption, box.type); }, {}});
}

} // namespace screens
