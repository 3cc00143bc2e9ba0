/*
 * Lays out the about box from one shared definition and fills it when it opens. The constructor
 * hands the version reader to the model and binds the logo picture. OnInitDialog() then lets the
 * model write its texts into the items through the dialog itself, and a click on OK ends the box
 * with IDOK.
 */
#include "client/windows/AboutDlg.h"

#include <QPainter>

#include "client/core/MainWindowIds.h"
#include "platform/window/PromptService.h"
#include "ui/qt/BrvStatic.h"
#include "ui/qt/Colors.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/QtText.h"

using namespace about_box;

namespace {

constexpr int kWidth = 420;
constexpr int kFooterTop = 112;

DialogDef makeDefinition() {
    // The filler is 420 - 67 = 353 wide, so OK starts at x 353 and ends at the right edge, 420.
    // The height is 112 + 24 = 136, which puts the footer at the very bottom.
    DialogDef d{139, u"DLG_ABOUT", kWidth, kFooterTop + 24, KeyRule::Swallow, true, {}};
    d.add(IDC_LOGO, ControlKind::Picture, 20, 16, 80, 80, CF_NO_TABSTOP);
    d.add(IDC_VERSION, ControlKind::Static, 116, 34, 290, 20);
    d.add(IDC_NOTICE, ControlKind::Static, 116, 58, 290, 40);
    d.add(IDC_FOOTER_FILLER, ControlKind::FooterButton, 0, kFooterTop, kWidth - 67, 24, CF_DISABLED | CF_NO_TABSTOP);
    d.add(IDC_OK, ControlKind::FooterButton, kWidth - 67, kFooterTop, 67, 24, CF_DEFAULT);
    return d;
}

} // namespace

const DialogDef& CAboutDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

CAboutDlg::CAboutDlg(QWidget* parent, AboutModel::VersionReader readVersion)
    : CKavoBaseDlg(definition(), parent), model_(std::move(readVersion)) {
    bind<CKavoPicCtrl>(IDC_LOGO, 227, true, QStringLiteral("PNG"));
}

bool CAboutDlg::OnInitDialog() {
    for (std::int32_t id : {IDC_VERSION, IDC_NOTICE})
        if (auto* s = itemAs<CBrvStatic>(id)) s->noEllipsis = true;
    setWindowTitle(ui::qt::qs(model_.title()));
    model_.showTexts(*this);
    setItemsFont({IDC_VERSION, IDC_NOTICE}, metrics().UI_FONT_NORMAL);
    placeFooter({}, {IDC_OK}, IDC_FOOTER_FILLER);
    return true;
}

void CAboutDlg::onCommand(std::int32_t id, int code) {
    if (id == IDC_OK && code == BN_CLICKED) done(platform::window::IDOK);
}

void CAboutDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
}
