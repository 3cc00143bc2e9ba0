/*
 * Builds and paints the Options window and hands its commands to model_, which writes the fields
 * back through the item interface this dialog passes it. The host rows take another way: the model
 * keeps them with a changed flag, and refillList() copies them into the list when the flag is set.
 * Calls that may change the rows are therefore followed by refillList().
 */
#include "server/windows/HostHistoryDlg.h"

#include <QPainter>

#include "common/log/DebugLog.h"
#include "server/windows/ServerDialogIds.h"
#include "ui/qt/Colors.h"
#include "ui/qt/DialogTexts.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/QtText.h"

using namespace server_dialog::options;
using ui::qt::qs;

namespace {

// Everything else is laid out above this line. The 24-unit footer below it gives the dialog its
// height, 284 + 24 = 308.
constexpr int kFooterTop = 284;

DialogDef makeDefinition() {
    DialogDef d{140, u"DLG_KREL_OPTION", 360, kFooterTop + 24, KeyRule::Swallow, true, {}};
    d.add(IDC_TRUST_LABEL, ControlKind::Static, 12, 10, 336, 18);
    d.add(IDC_HOSTS, ControlKind::ListCtrl, 12, 32, 336, 150);
    d.add(IDC_REMOVE, ControlKind::Button, 258, 188, 90, 24);
    d.add(IDC_PORT_LABEL, ControlKind::Static, 12, 224, 80, 18);
    d.add(IDC_PORT, ControlKind::Edit, 100, 222, 60, 22);
    d.add(IDC_AUTORUN, ControlKind::CheckBox, 12, 254, 336, 18);
    // The disabled strip fills the footer left of the buttons: 226 + 67 + 67 = 360, the full
    // width. A wider button needs a narrower strip.
    d.add(IDC_FOOTER_MIDDLE, ControlKind::FooterButton, 0, kFooterTop, 226, 24, CF_DISABLED | CF_NO_TABSTOP);
    d.add(IDC_OK, ControlKind::FooterButton, 226, kFooterTop, 67, 24);
    d.add(IDC_CANCEL, ControlKind::FooterButton, 293, kFooterTop, 67, 24);
    return d;
}

} // namespace

const DialogDef& CHostHistoryDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

// The base is constructed before model_, so the item interface and the window handle exist when
// the model receives them.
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
    CKavoListCtrl* list = hostList();
    list->addColumn(qs(getUIText(u"COMMON_HOST_NAME")), sx(140));
    list->addColumn(qs(getUIText(u"DLG_REQUEST_USRNAME")), sx(170));
    for (int column : {0, 1}) list->setColumnMayShorten(column);  // names
    list->setRootIsDecorated(false);
    limitDigits(IDC_PORT, kPortDigits);
    LOG_IF_FAILED(u" (CHostHistoryDlg::OnInitDialog)", loadUIStrings());
    placeFooter({}, {IDC_CANCEL, IDC_OK}, IDC_FOOTER_MIDDLE);
    // The columns are in place before any row is added. When the configuration cannot be loaded,
    // the model sets no changed flag and the refill below leaves the list empty.
    model_.initDialog();
    refillList();
    return true;
}

void CHostHistoryDlg::refillList() {
    // Without a change the list is left alone, so a command that removes nothing does not clear
    // and rebuild it.
    if (!model_.takeRowsChanged()) return;
    CKavoListCtrl* list = hostList();
    list->clear();
    // Rows are added in the model's order, because onRemove() takes the list's selected index as
    // an index into rows(). Sorting the list here would remove the wrong host.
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
    // Only a removal that took place sets the flag, so after OK and Cancel this does nothing.
    refillList();
}

// Ends through the model like the Cancel button, so both give IDCANCEL and save nothing.
void CHostHistoryDlg::OnCancel() { model_.onCancel(); }

void CHostHistoryDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
    // The white frame around the settings.
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    // The frame ends at 4 + 274 = 278, six units above the footer. A one-pixel outline is drawn
    // one pixel past the rectangle's width and height, hence the -1 on both.
    const QRect frame = scaledRect(UiRect::fromSize(6, 4, 348, 274));
    p.drawRect(frame.adjusted(0, 0, -1, -1));
}
