/*
 * Lays out a window for a task's log: a text view above a footer row, with the title and the
 * handling of commands left to the model. The constructor binds the view before the model receives
 * the window handle. At opening the model is initialised first, and then its title is read and the
 * view and footer are placed.
 */
#include "client/windows/LogDlg.h"

#include <QPainter>

#include "client/windows/LogView.h"
#include "ui/qt/Colors.h"
#include "ui/qt/QtText.h"

using M = LogDlgModel;

namespace {

DialogDef makeDefinition() {
    return DialogDef{157, u"DLG_LOG", 600, 400, KeyRule::Swallow, true,
                     {
                         {M::IDC_VIEW, ControlKind::Custom, UiRect::fromSize(0, 0, 600, 370)},
                         {M::IDC_FILLER, ControlKind::FooterButton, UiRect::fromSize(0, 376, 466, 24), CF_DISABLED | CF_NO_TABSTOP},
                         {M::IDC_CLEAR, ControlKind::FooterButton, UiRect::fromSize(466, 376, 67, 24)},
                         {M::IDC_CLOSE, ControlKind::FooterButton, UiRect::fromSize(533, 376, 67, 24)},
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
    // The title is set whether or not the load succeeded; the caller still gets the result.
    setWindowTitle(ui::qt::qs(model_.title()));
    return hr;
}

bool CLogDlg::OnInitDialog() {
    model_.initDialog();
    setWindowTitle(ui::qt::qs(model_.title()));
    // Full width from the top of the client area, the footer's height left below it.
    const int top = headerHeight();
    // The 30 is the footer's 24 plus the gap of 6 above it, as in the template (370 to 376).
    view()->setGeometry(0, top, width(), height() - top - sy(30));
    placeFooter({}, {M::IDC_CLOSE, M::IDC_CLEAR}, M::IDC_FILLER);
    return true;
}

void CLogDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
}
