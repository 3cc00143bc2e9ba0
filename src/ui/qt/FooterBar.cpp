/*
 * Places a dialog's footer: it measures the captions, lets layoutFooter() work out the rectangles
 * and applies them to the buttons in the same order, then to the middle window if there is one.
 */
#include "ui/qt/FooterBar.h"

#include "ui/core/ControlGeometry.h"
#include "ui/qt/FooterButton.h"
#include "ui/qt/Paint.h"
#include "ui/qt/Skins.h"

using namespace ui::qt;

int CFooterBar::height() const {
    const QImage normal = loadSkin(SkinKind::Bitmap, footerSkin().normal);
    return footerHeight(normal.height(), dpi ? *dpi : processDpiState());
}

void CFooterBar::layout(int leftX, int rightX, int bottomY) {
    _DPI_STATE& state = dpi ? *dpi : processDpiState();
    const UiMetrics metrics = computeUiMetrics(state);
    // Each button is measured in its own font, so fonts and captions have to be set before
    // layout() runs.
    auto widths = [&](const std::vector<CFooterButton*>& buttons) {
        std::vector<std::int32_t> w;
        for (CFooterButton* b : buttons) w.push_back(footerButtonWidth(captionWidth(b->font(), b->text()), metrics));
        return w;
    };
    const FooterPlacement f = layoutFooter(widths(left), widths(right), leftX, rightX, bottomY, height());
    for (std::size_t i = 0; i < left.size(); ++i) left[i]->setGeometry(toQRect(f.left[i]));
    for (std::size_t i = 0; i < right.size(); ++i) right[i]->setGeometry(toQRect(f.right[i]));
    if (middle) middle->setGeometry(toQRect(f.middle));
}
