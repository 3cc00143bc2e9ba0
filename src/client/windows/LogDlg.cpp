#include "client/windows/LogDlg.h"

#include <QPainter>

#include "client/windows/LogView.h"
#include "ui/qt/Colors.h"
#include "ui/qt/FooterBar.h"
#include "ui/qt/FooterButton.h"
#include "ui/qt/QtText.h"

using M = LogDlgModel;

namespace {

UiRect at(int x, int y, int w, int h) { return UiRect::fromSize(x, y, w, h); }

DialogDef makeDefinition() {
    return DialogDef{157, u"DLG_LOG", 600, 400, KeyRule::Swallow, true,
                     {
                         {M::IDC_VIEW, ControlKind::Custom, at(0, 0, 600, 370)},
                         {M::IDC_FILLER, ControlKind::FooterButton, at(0, 376, 466, 24), CF_DISABLED | CF_NO_TABSTOP},
                         {M::IDC_CLEAR, ControlKind::FooterButton, at(466, 376, 67, 24)},
                         {M::IDC_CLOSE, ControlKind::FooterButton, at(533, 376, 67, 24)},
                     }};
}

} // namespace

const DialogDef& CLogDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

CLogDlg::CLogDlg(QWidget* parent, LogDlgModel::TickSource ticks)
    : CKavoBaseDlg(definition(), parent), model_(*this, std::move(ticks)) {
    bind<CLogView>(M::IDC_VIEW);
    model_.setWindow(getWindowHandle());
}

CLogView* CLogDlg::view() const { return itemAs<CLogView>(M::IDC_VIEW); }

HRESULT CLogDlg::loadUIStrings() {
    const HRESULT hr = model_.loadUIStrings();
    setWindowTitle(ui::qt::qs(model_.title()));
    return hr;
}

bool CLogDlg::OnInitDialog() {
    model_.initDialog();
    setWindowTitle(ui::qt::qs(model_.title()));
    // Full width from the top of the client area, the footer's height left below it.
    const int top = headerHeight();
    view()->setGeometry(0, top, width(), height() - top - sy(30));
    CFooterBar footer;
    footer.dpi = &dpiState();
    footer.right = {itemAs<CFooterButton>(M::IDC_CLOSE), itemAs<CFooterButton>(M::IDC_CLEAR)};
    footer.middle = item(M::IDC_FILLER);
    footer.layout(0, width(), height());
    return true;
}

void CLogDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
}
