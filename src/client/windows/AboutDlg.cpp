#include "client/windows/AboutDlg.h"

#include <QPainter>

#include "client/core/MainWindowIds.h"
#include "platform/window/PromptService.h"
#include "ui/qt/BrvStatic.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/QtText.h"

using namespace about_box;

namespace {

DialogDef makeDefinition() {
    // 300 pixels high at 96 dpi: the bands change at 55 and 220; the logo and the texts lie in
    // the middle band, OK in the bottom one.
    DialogDef d{139, u"DLG_ABOUT", 380, 300, KeyRule::Swallow, false, {}};
    d.controls = {
        ControlDef{IDC_LOGO, ControlKind::Picture, UiRect::fromSize(20, 96, 80, 80), CF_NO_TABSTOP},
        ControlDef{IDC_VERSION, ControlKind::Static, UiRect::fromSize(116, 100, 250, 20)},
        ControlDef{IDC_NOTICE, ControlKind::Static, UiRect::fromSize(116, 128, 250, 40)},
        ControlDef{IDC_OK, ControlKind::Button, UiRect::fromSize(150, 246, 80, 28), CF_DEFAULT},
    };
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
    return true;
}

void CAboutDlg::onCommand(std::int32_t id, int code) {
    if (id == IDC_OK && code == BN_CLICKED) done(platform::window::IDOK);
}

AboutBands CAboutDlg::bands() const { return aboutBands(height(), sx(5)); }

void CAboutDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AboutBands b = bands();
    p.fillRect(QRect(0, 0, width(), b.topEnd), Qt::black);
    p.fillRect(QRect(0, b.topEnd, width(), b.middleEnd - b.topEnd), QColor(50, 50, 50));
    p.fillRect(QRect(0, b.middleEnd, width(), height() - b.middleEnd), Qt::black);
}
