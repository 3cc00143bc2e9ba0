#include "Gallery.h"
#include "ScreenRegistry.h"

namespace screens {

void registerGalleryScreens(ScreenRegistry& registry) {
    const std::pair<const char*, CGalleryDlg::Focus> variants[] = {
        {"gallery", CGalleryDlg::Focus::Button},
        {"gallery-checkbox-focus", CGalleryDlg::Focus::CheckBox},
        {"gallery-edit-focus", CGalleryDlg::Focus::Edit},
    };
    for (const auto& [name, focus] : variants) {
        registry.add(Screen{
            name,
            [] { return std::make_shared<GalleryTexts>(); },
            [] { return std::make_unique<CGalleryDlg>(); },
            [focus = focus](CKavoBaseDlg& dlg) { static_cast<CGalleryDlg&>(dlg).prepare(focus); },
        });
    }
}

} // namespace screens
