/*
 * Registers the gallery three times, differing only in focused control and hovered button; each
 * entry supplies its texts, builds the dialog and then prepares it.
 */
#include "Gallery.h"
#include "ScreenRegistry.h"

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
    // The values are copied into the callback, which outlives this table. Its cast holds because
    // the same entry builds a CGalleryDlg.
    for (const auto& [name, focus, hover] : variants) {
        registry.add(Screen{
            name,
            [] { return std::make_shared<GalleryTexts>(); },
            [] { return std::make_unique<CGalleryDlg>(); },
            [focus = focus, hover = hover](CKavoBaseDlg& dlg) { static_cast<CGalleryDlg&>(dlg).prepare(focus, hover); },
        });
    }
}

} // namespace screens
