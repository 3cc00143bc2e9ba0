/*
 * Asks the user of the server whether a computer may connect, and ends with an accept or a deny.
 * setRequest has to store the host first, because OnInitDialog copies its name, address and user
 * into the controls and a later change would not show. onCommand then closes the dialog with IDOK
 * or IDCANCEL, and after an accept the caller reads from trusted whether the box was ticked.
 */
#include "server/windows/AcceptDlg.h"

#include <QPainter>

#include "common/log/DebugLog.h"
#include "platform/window/PromptService.h"
#include "server/windows/ServerDialogIds.h"
#include "ui/qt/Colors.h"
#include "ui/qt/DialogTexts.h"

namespace pw = platform::window;
using namespace server_dialog::request;

namespace {

constexpr int kFooterTop = 160;

DialogDef makeDefinition() {
    DialogDef d{137, u"DLG_REQUEST", 380, kFooterTop + 24, KeyRule::Swallow, true, {}};
    d.add(IDC_GUIDE, ControlKind::Static, 16, 12, 348, 20);
    d.add(IDC_HOST_LABEL, ControlKind::Static, 32, 44, 110, 18);
    d.add(IDC_HOST, ControlKind::Static, 146, 44, 218, 18);
    d.add(IDC_IP_LABEL, ControlKind::Static, 32, 68, 110, 18);
    d.add(IDC_IP, ControlKind::Static, 146, 68, 218, 18);
    d.add(IDC_USER_LABEL, ControlKind::Static, 32, 92, 110, 18);
    d.add(IDC_USER, ControlKind::Static, 146, 92, 218, 18);
    d.add(IDC_TRUST, ControlKind::CheckBox, 16, 126, 348, 20);
    // A disabled filler that completes the footer: 246 + 67 + 67 gives the dialog's width of 380,
    // so changing one width means adjusting the others and their x positions.
    d.add(IDC_FOOTER_MIDDLE, ControlKind::FooterButton, 0, kFooterTop, 246, 24, CF_DISABLED | CF_NO_TABSTOP);
    d.add(IDC_ACCEPT, ControlKind::FooterButton, 246, kFooterTop, 67, 24);
    d.add(IDC_DENY, ControlKind::FooterButton, 313, kFooterTop, 67, 24);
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
    // Missing texts are logged and the dialog still opens, so the request can be answered.
    LOG_IF_FAILED(u" (CAcceptDlg::OnInitDialog)", loadUIStrings());
    placeFooter({}, {IDC_DENY, IDC_ACCEPT}, IDC_FOOTER_MIDDLE);
    setItemsFont({IDC_GUIDE, IDC_HOST_LABEL, IDC_IP_LABEL, IDC_USER_LABEL}, metrics().UI_FONT_NORMAL, QFont::Bold);
    setItemsFont({IDC_HOST, IDC_IP, IDC_USER, IDC_TRUST}, metrics().UI_FONT_NORMAL);
    setItemText(IDC_HOST, host_.hostName);
    setItemText(IDC_IP, host_.ip);
    setItemText(IDC_USER, host_.userName);
    raise();
    activateWindow();
    return true;
}

void CAcceptDlg::onCommand(std::int32_t id, int) {
    if (id == IDC_ACCEPT) {
        // Read before done ends the dialog. Deny leaves trusted_ at its initial false, and ticking
        // the box alone has no effect here.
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
