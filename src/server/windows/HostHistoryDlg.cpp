#include "server/windows/HostHistoryDlg.h"

#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>

#include "common/log/DebugLog.h"
#include "server/windows/ServerDialogIds.h"
#include "ui/qt/Colors.h"
#include "ui/qt/DialogTexts.h"
#include "ui/qt/FooterBar.h"
#include "ui/qt/FooterButton.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/QtText.h"

using namespace server_dialog::options;
using ui::qt::qs;

namespace {

UiRect at(int x, int y, int w, int h) { return UiRect::fromSize(x, y, w, h); }

constexpr int kFooterTop = 284;

DialogDef makeDefinition() {
    DialogDef d{140, u"DLG_KREL_OPTION", 360, kFooterTop + 24, KeyRule::Swallow, true, {}};
    auto add = [&](std::int32_t id, ControlKind kind, UiRect r, std::uint32_t flags = CF_NONE) {
        d.controls.push_back(ControlDef{id, kind, r, flags});
    };
    add(IDC_TRUST_LABEL, ControlKind::Static, at(12, 10, 336, 18));
    add(IDC_HOSTS, ControlKind::ListCtrl, at(12, 32, 336, 150));
    add(IDC_REMOVE, ControlKind::Button, at(258, 188, 90, 24));
    add(IDC_PORT_LABEL, ControlKind::Static, at(12, 224, 80, 18));
    add(IDC_PORT, ControlKind::Edit, at(100, 222, 60, 22));
    add(IDC_AUTORUN, ControlKind::CheckBox, at(12, 254, 336, 18));
    add(IDC_FOOTER_MIDDLE, ControlKind::FooterButton, at(0, kFooterTop, 226, 24), CF_DISABLED | CF_NO_TABSTOP);
    add(IDC_OK, ControlKind::FooterButton, at(226, kFooterTop, 67, 24));
    add(IDC_CANCEL, ControlKind::FooterButton, at(293, kFooterTop, 67, 24));
    return d;
}

} // namespace

const DialogDef& CHostHistoryDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

CHostHistoryDlg::CHostHistoryDlg(QWidget* parent, CConfigMgr& config)
    : CKavoBaseDlg(definition(), parent), model_(*this, config, getWindowHandle()) {}

CKavoListCtrl* CHostHistoryDlg::hostList() const { return itemAs<CKavoListCtrl>(IDC_HOSTS); }

HRESULT CHostHistoryDlg::loadUIStrings() {
    return loadItemTexts(*this,
                         {
                             {0, u"COMMON_OPTION"},
                             {IDC_REMOVE, u"COMMON_REMOVE"},
                             {IDC_TRUST_LABEL, u"DLG_KREL_OPTION_TRUST"},
                             {IDC_PORT_LABEL, u"DLG_KREL_PORT"},
                             {IDC_AUTORUN, u"DLG_KREL_OPTION_AUTORUN"},
                             {IDC_OK, u"COMMON_OK"},
                             {IDC_CANCEL, u"COMMON_CANCEL"},
                         },
                         u" (CHostHistoryDlg::loadUIStrings)");
}

bool CHostHistoryDlg::OnInitDialog() {
    CFooterBar footer;
    footer.dpi = &dpiState();
    footer.right = {itemAs<CFooterButton>(IDC_CANCEL), itemAs<CFooterButton>(IDC_OK)};
    footer.middle = item(IDC_FOOTER_MIDDLE);
    CKavoListCtrl* list = hostList();
    list->addColumn(qs(getUIText(u"COMMON_HOST_NAME")), sx(140));
    list->addColumn(qs(getUIText(u"DLG_REQUEST_USRNAME")), sx(170));
    list->setRootIsDecorated(false);
    if (auto* port = itemAs<QLineEdit>(IDC_PORT))
        port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), port));
    LOG_IF_FAILED(u" (CHostHistoryDlg::OnInitDialog)", loadUIStrings());
    footer.layout(0, width(), height());
    model_.initDialog();
    refillList();
    return true;
}

void CHostHistoryDlg::refillList() {
    if (!model_.takeRowsChanged()) return;
    CKavoListCtrl* list = hostList();
    list->clear();
    for (const _DUVA_HOST_ITEM& host : model_.rows()) list->addRow({qs(host.hostName), qs(host.userName)});
}

void CHostHistoryDlg::fillHostList(const _DUVA_SERVER_CONFIG& config) {
    model_.fillHostList(config);
    refillList();
}

void CHostHistoryDlg::onCommand(std::int32_t id, int) {
    switch (id) {
    case IDC_REMOVE: model_.onRemove(hostList()->selectedIndex()); break;
    case IDC_OK: model_.onOK(); break;
    case IDC_CANCEL: model_.onCancel(); break;
    default: break;
    }
    refillList();
}

void CHostHistoryDlg::OnCancel() { model_.onCancel(); }

void CHostHistoryDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
    // The white frame around the settings.
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    const QRect frame = scaledRect(UiRect::fromSize(6, 4, 348, 274));
    p.drawRect(frame.adjusted(0, 0, -1, -1));
}
