#include "server/windows/AcceptDlg.h"

#include <QPainter>

#include "common/log/DebugLog.h"
#include "platform/window/PromptService.h"
#include "server/windows/ServerDialogIds.h"
#include "ui/qt/Colors.h"
#include "ui/qt/DialogTexts.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/FooterBar.h"
#include "ui/qt/FooterButton.h"

namespace pw = platform::window;
using namespace server_dialog::request;

namespace {

UiRect at(int x, int y, int w, int h) { return UiRect::fromSize(x, y, w, h); }

constexpr int kFooterTop = 160;

DialogDef makeDefinition() {
    DialogDef d{137, u"DLG_REQUEST", 380, kFooterTop + 24, KeyRule::Swallow, true, {}};
    auto add = [&](std::int32_t id, ControlKind kind, UiRect r, std::uint32_t flags = CF_NONE) {
        d.controls.push_back(ControlDef{id, kind, r, flags});
    };
    add(IDC_GUIDE, ControlKind::Static, at(16, 12, 348, 20));
    add(IDC_HOST_LABEL, ControlKind::Static, at(32, 44, 110, 18));
    add(IDC_HOST, ControlKind::Static, at(146, 44, 218, 18));
    add(IDC_IP_LABEL, ControlKind::Static, at(32, 68, 110, 18));
    add(IDC_IP, ControlKind::Static, at(146, 68, 218, 18));
    add(IDC_USER_LABEL, ControlKind::Static, at(32, 92, 110, 18));
    add(IDC_USER, ControlKind::Static, at(146, 92, 218, 18));
    add(IDC_TRUST, ControlKind::CheckBox, at(16, 126, 348, 20));
    add(IDC_FOOTER_MIDDLE, ControlKind::FooterButton, at(0, kFooterTop, 246, 24), CF_DISABLED | CF_NO_TABSTOP);
    add(IDC_ACCEPT, ControlKind::FooterButton, at(246, kFooterTop, 67, 24));
    add(IDC_DENY, ControlKind::FooterButton, at(313, kFooterTop, 67, 24));
    return d;
}

} // namespace

const DialogDef& CAcceptDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

CAcceptDlg::CAcceptDlg(QWidget* parent) : CKavoBaseDlg(definition(), parent) {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void CAcceptDlg::setRequest(const _DUVA_HOST_ITEM& host) { host_ = host; }

HRESULT CAcceptDlg::loadUIStrings() {
    return loadItemTexts(*this,
                         {
                             {0, u"DLG_REQUEST_TITLE"},
                             {IDC_GUIDE, u"DLG_REQUEST_GUIDE", u":"},
                             {IDC_HOST_LABEL, u"COMMON_HOST_NAME", u":"},
                             {IDC_IP_LABEL, u"COMMON_IP_ADDRESS", u":"},
                             {IDC_USER_LABEL, u"DLG_REQUEST_USRNAME", u":"},
                             {IDC_TRUST, u"DLG_REQUEST_TRUST"},
                             {IDC_ACCEPT, u"DLG_REQUEST_ACCEPT"},
                             {IDC_DENY, u"DLG_REQUEST_DENY"},
                         },
                         u" (CAcceptDlg::loadUIStrings)");
}

bool CAcceptDlg::OnInitDialog() {
    CFooterBar footer;
    footer.dpi = &dpiState();
    footer.right = {itemAs<CFooterButton>(IDC_DENY), itemAs<CFooterButton>(IDC_ACCEPT)};
    footer.middle = item(IDC_FOOTER_MIDDLE);
    LOG_IF_FAILED(u" (CAcceptDlg::OnInitDialog)", loadUIStrings());
    footer.layout(0, width(), height());
    QFont bold = ui::qt::fontOfCellHeight(font(), metrics().UI_FONT_NORMAL);
    bold.setWeight(QFont::Bold);
    const QFont normal = ui::qt::fontOfCellHeight(font(), metrics().UI_FONT_NORMAL);
    for (std::int32_t id : {IDC_GUIDE, IDC_HOST_LABEL, IDC_IP_LABEL, IDC_USER_LABEL}) item(id)->setFont(bold);
    for (std::int32_t id : {IDC_HOST, IDC_IP, IDC_USER, IDC_TRUST}) item(id)->setFont(normal);
    setItemText(IDC_HOST, host_.hostName);
    setItemText(IDC_IP, host_.ip);
    setItemText(IDC_USER, host_.userName);
    raise();
    activateWindow();
    return true;
}

void CAcceptDlg::onCommand(std::int32_t id, int) {
    if (id == IDC_ACCEPT) {
        trusted_ = check(IDC_TRUST) != 0;
        done(pw::IDOK);
    } else if (id == IDC_DENY) {
        done(pw::IDCANCEL);
    }
}

void CAcceptDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
}
