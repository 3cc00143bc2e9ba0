/*
 * Lets the user pick a sharing server from a list or type its address, then browse that server for
 * a folder. Clicks and messages go to model_, and the window afterwards refills the list if the
 * model reports changed rows and updates the cursor. Connecting runs on another thread, which
 * comes back through the browse seam: runBrowser opens the browser on the window's thread, hides
 * this dialog and blocks the caller until there is an answer. chooseRemoteFolder wraps it all in
 * one modal call, with an event loop that survives the hiding.
 */
#include "client/windows/RemoteFolderDialog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "ui/core/BrowserIds.h"
#include "client/core/RemoteDialogIds.h"
#include "client/core/RemoteFolderSource.h"
#include "client/windows/DialogTexts.h"
#include "client/windows/EmailDialog.h"
#include "client/windows/IPAddressCtrl.h"
#include "common/log/DebugLog.h"
#include "net/ConnectionManager.h"
#include "platform/folders/KnownFolders.h"
#include "platform/process/ChildReaper.h"
#include "platform/window/PromptService.h"
#include "platform/process/Spawn.h"
#include "ui/bridge/RunDialog.h"
#include "ui/qt/BrvStatic.h"
#include "ui/qt/Colors.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/Paint.h"
#include "ui/qt/QtText.h"

namespace pw = platform::window;
using namespace remote_dialog;
using ui::qt::qs;

namespace {

constexpr int kBand = 50;
// The window's height derives from this: 352 + 24 for the footer = 376. The paint code does not
// use it, so moving the footer needs no change there.
constexpr int kFooterTop = 352;

DialogDef makeDefinition() {
    DialogDef d{236, u"DLG_REMOTE", 440, kFooterTop + 24, KeyRule::Swallow, true, {}};
    d.add(IDC_GUIDE, ControlKind::Static, 16, 6, 408, 40, CF_NO_ELLIPSIS);
    d.add(IDC_RADIO_SELECT, ControlKind::RadioButton, 16, 58, 18, 18);
    d.add(IDC_TEXT_SELECT, ControlKind::Static, 36, 58, 180, 18);
    d.add(IDC_SERVER_LIST, ControlKind::ListCtrl, 16, 82, 408, 144);
    d.add(IDC_REFRESH, ControlKind::Button, 334, 232, 90, 24);
    d.add(IDC_RADIO_INPUT, ControlKind::RadioButton, 16, 264, 18, 18);
    d.add(IDC_TEXT_INPUT, ControlKind::Static, 36, 264, 180, 18);
    d.add(IDC_ADDRESS, ControlKind::Custom, 36, 288, 190, 24);
    d.add(IDC_SEPARATOR, ControlKind::Static, 16, 322, 408, 2, CF_NO_TABSTOP);
    d.add(IDC_SETUP, ControlKind::Static, 16, 328, 408, 18);
    // The three footer parts join without a gap: 306 + 67 = 373, and 373 + 67 = 440, the window's
    // width.
    d.add(IDC_FOOTER_MIDDLE, ControlKind::FooterButton, 0, kFooterTop, 306, 24, CF_DISABLED | CF_NO_TABSTOP);
    d.add(IDC_CONNECT, ControlKind::FooterButton, 306, kFooterTop, 67, 24);
    d.add(IDC_CANCEL, ControlKind::FooterButton, 373, kFooterTop, 67, 24);
    return d;
}

} // namespace

const DialogDef& CRemoteFolderDialog::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

// The lambda runs at once, inside the initializer list, so empty seams get their defaults before
// the model takes them over. Seams the caller did set are left alone. Capturing this in the browse
// default is fine at this point because it is called later, when Connect has a connection to
// browse.
CRemoteFolderDialog::CRemoteFolderDialog(QWidget* parent, RemoteFolderSeams seams)
    : CKavoBaseDlg(definition(), parent), model_(*this, getWindowHandle(), [&] {
          if (!seams.browse)
              seams.browse = [this](const RemoteBrowseRequest& request, RemoteBrowseResult& result) {
                  return runBrowser(request, result);
              };
          if (!seams.showSetup) seams.showSetup = showServerProgram;
          return std::move(seams);
      }()) {
    // The template marks the address as a Custom control; this gives it its real class, which
    // addressCtrl() and OnInitDialog rely on.
    bind<CIPAddressCtrl>(IDC_ADDRESS);
}

CRemoteFolderDialog::~CRemoteFolderDialog() = default;

CKavoListCtrl* CRemoteFolderDialog::serverList() const { return itemAs<CKavoListCtrl>(IDC_SERVER_LIST); }
CIPAddressCtrl* CRemoteFolderDialog::addressCtrl() const { return itemAs<CIPAddressCtrl>(IDC_ADDRESS); }

HRESULT CRemoteFolderDialog::loadUIStrings() {
    // The radio buttons have no entry because their captions are the separate texts beside them.
    // The entry with id 0 is the window's title.
    return loadItemTexts(*this,
                         {
                             {0, u"DLG_REMOTE_TITLE"},
                             {IDC_GUIDE, u"DLG_REMOTE_DESCRIPTION"},
                             {IDC_TEXT_SELECT, u"DLG_REMOTE_RADIO_SELECT"},
                             {IDC_TEXT_INPUT, u"DLG_REMOTE_RADIO_INPUT"},
                             {IDC_REFRESH, u"DLG_REMOTE_BTN_REFRESH"},
                             {IDC_CONNECT, u"DLG_REMOTE_BTN_CONNECT"},
                             {IDC_SETUP, u"DLG_REMOTE_SETUP"},
                             {IDC_CANCEL, u"DLG_REMOTE_CANCEL"},
                         },
                         u" (CRemoteFolderDialog::loadUIStrings)");
}

bool CRemoteFolderDialog::OnInitDialog() {
    // A failure is logged and remembered: the window is still laid out, but the model is not
    // started at the end.
    const HRESULT hr = LOG_IF_FAILED(u" (CRemoteFolderDialog::OnInitDialog)", loadUIStrings());
    placeFooter({}, {IDC_CANCEL, IDC_CONNECT}, IDC_FOOTER_MIDDLE);

    setItemsFont({IDC_GUIDE, IDC_TEXT_SELECT, IDC_TEXT_INPUT}, metrics().UI_FONT_NORMAL, QFont::Light);
    QFont link = item(IDC_GUIDE)->font();
    link.setUnderline(true);
    item(IDC_SETUP)->setFont(link);
    item(IDC_SETUP)->setCursor(Qt::PointingHandCursor);
    // The mode texts take the width of their text, the link too when it is narrower.
    for (auto [id, extra] : {std::pair{IDC_TEXT_SELECT, 20}, std::pair{IDC_TEXT_INPUT, 30}, std::pair{IDC_SETUP, 3}}) {
        auto* text = itemAs<CBrvStatic>(id);
        // For a text 100 pixels wide at a scale of 1, the select text becomes 100 + 20 = 120 wide,
        // capped at 440 - 36 - 16 = 388 to keep a right margin. The link is resized only when that
        // makes it narrower. The width matters beyond looks: mousePressEvent takes a click
        // anywhere in this rectangle as a click on the text.
        const int wanted = text->fontMetrics().horizontalAdvance(text->text()) + sx(extra);
        if (id != IDC_SETUP || wanted < text->width()) text->resize(std::min(wanted, width() - text->x() - sx(16)), text->height());
    }
    for (std::int32_t id : {IDC_TEXT_SELECT, IDC_TEXT_INPUT, IDC_SETUP, IDC_GUIDE}) itemAs<CBrvStatic>(id)->transparent = true;

    CKavoListCtrl* list = serverList();
    // Half the width each; the list is placed but not yet laid out, so its own width counts.
    const int inner = list->width() - 2 * list->frameWidth();
    list->addColumn(qs(getUIText(u"DLG_REMOTE_IP")), inner / 2);
    // The second column takes the remainder, so an odd width loses no pixel: 405 splits into 202
    // and 203.
    list->addColumn(qs(getUIText(u"DLG_REMOTE_HOST_NAME")), inner - inner / 2);
    list->setColumnMayShorten(1);  // a long host name; the address shows whole
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] {
        // While a connection is being made, a changed selection must not reach the model.
        if (!model_.connecting()) model_.onListClick(serverList()->selectedIndex());
    });
    connect(addressCtrl(), &CIPAddressCtrl::fieldChanged, this,
            [this](int field, int value) { model_.onAddressField(field, value); });
    // Comes last because the model may then use the list and the address control, whose columns
    // and signals are ready by now.
    if (SUCCEEDED(hr)) model_.initDialog();
    return true;
}

void CRemoteFolderDialog::refillList() {
    CKavoListCtrl* list = serverList();
    // Clearing and refilling would otherwise emit itemSelectionChanged and reach the model as if
    // the user had clicked a row.
    const QSignalBlocker quiet(list);
    const int selected = list->selectedIndex();
    list->clear();
    for (const FoundHost& host : model_.rows()) list->addRow({qs(host.ip), qs(host.hostName)});
    // The selection is kept by position, not by host: row 2 is selected again if at least three
    // rows remain, otherwise no row is.
    if (selected >= 0 && selected < list->topLevelItemCount()) list->setSelectedIndex(selected);
}

void CRemoteFolderDialog::updateCursor() {
    if (model_.connecting())
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// Each mode can be chosen by its radio button or by the text beside it: mode 0 is the server list,
// mode 1 the typed address. Whatever the command did, the list and cursor are then brought in line
// with the model.
void CRemoteFolderDialog::onCommand(std::int32_t id, int) {
    switch (id) {
    case IDC_RADIO_SELECT:
    case IDC_TEXT_SELECT: model_.onMode(0); break;
    case IDC_RADIO_INPUT:
    case IDC_TEXT_INPUT: model_.onMode(1); break;
    case IDC_REFRESH: model_.onRefresh(); break;
    case IDC_CONNECT: model_.onConnect(); break;
    case IDC_CANCEL: model_.onCancel(); break;
    case IDC_SETUP:
        model_.onSetupLink();
        update();
        break;
    default: break;
    }
    if (model_.takeRowsChanged()) refillList();
    updateCursor();
}

std::intptr_t CRemoteFolderDialog::onMessage(const pw::Message& msg) {
    // The dialog hides while the browser is open. If the connection fails in that state, it has to
    // come back so the user can go on; a nonzero result means it was already closed with an answer
    // and stays hidden.
    if (msg.message == WM_REMOTE_CONNECT_FAILED && isHidden() && !result()) show();
    // Messages the model does not take go to the base class, and the list and cursor are left as
    // they are.
    if (!model_.onMessage(msg)) return CKavoBaseDlg::onMessage(msg);
    if (model_.takeRowsChanged()) refillList();
    updateCursor();
    return 0;
}

void CRemoteFolderDialog::OnCancel() { model_.onCancel(); }

void CRemoteFolderDialog::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // The two mode texts and the link act like buttons: a press inside a visible, enabled one is
    // turned into its command and goes no further. Other presses go to the base class.
    for (std::int32_t id : {IDC_TEXT_SELECT, IDC_TEXT_INPUT, IDC_SETUP})
        if (QWidget* w = item(id); w && w->isVisible() && w->isEnabled() && w->geometry().contains(pos)) {
            onCommand(id, BN_CLICKED);
            return;
        }
    CKavoBaseDlg::mousePressEvent(e);
}

void CRemoteFolderDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
    ui::qt::drawTitleBand(p, QRect(0, headerHeight(), width(), sy(kBand)));
    // The separator control supplies the place of the line; a dark pixel row above a light one
    // makes it look engraved.
    const QRect line = item(IDC_SEPARATOR)->geometry();
    p.fillRect(QRect(line.left(), line.top(), line.width(), 1), ui::qt::kDarkEdge);
    p.fillRect(QRect(line.left(), line.top() + 1, line.width(), 1), ui::qt::kLightEdge);
}

// Called from the connect thread, which waits here until the browser is closed. That wait is what
// allows the lambda to capture request, result and openFailure by reference. The browser must be
// created inside the lambda, since widgets belong to the window's thread.
HRESULT CRemoteFolderDialog::runBrowser(const RemoteBrowseRequest& request, RemoteBrowseResult& result) {
    HRESULT openFailure = S_OK;
    const int answer = ui::bridge::runDialogFromAnyThread(getWindowHandle(), [&](QWidget*) -> QDialog* {
        // Over the dialog's own parent: the dialog itself is hidden while the browser is open.
        auto* browser = new CEmailDialog(parentWidget());
        const HRESULT hr = browser->setDlgType(request.browseType);
        if (FAILED(hr)) {
            // The lambda can return only a dialog or null, so the reason travels out through
            // openFailure. The dialog has not been hidden yet and stays on screen.
            openFailure = hr;
            delete browser;
            return nullptr;
        }
        // The browser and its source must agree on the kind of data, so both get this one value.
        // Every browse type other than mail counts as files.
        const std::int32_t dataType = request.browseType == BROWSER_REMOTE_MAIL ? WIRE_DATA_MAIL : WIRE_DATA_FILES;
        browser->setRemoteDataType(dataType);
        browser->setConnection(std::make_unique<RemoteFolderSource>(*request.connection, dataType));
        // The browser must outlive its closing, because its choice is read in the finished
        // handler.
        browser->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(browser, &QDialog::finished, browser, [&result, browser, this](int answer) {
            if (answer == pw::IDOK) browser->getResult(result.path, result.icon, result.kind);
            // Cleared on any answer, so browser() does not hand out a dialog that is finished.
            browser_ = nullptr;
        });
        browser_ = browser;
        hide();
        return browser;
    });
    if (FAILED(openFailure)) return openFailure;
    if (answer == 0) return E_FAIL;
    // OK and cancel come back as their button ids in the HRESULT, so a caller has to compare with
    // IDOK; SUCCEEDED does not tell them apart. An answer of 0 is neither and has already become
    // E_FAIL.
    return answer == pw::IDOK ? static_cast<HRESULT>(pw::IDOK) : static_cast<HRESULT>(pw::IDCANCEL);
}

bool CRemoteFolderDialog::chooseRemoteFolder(QWidget* parent, std::int32_t browseType, std::u16string& path,
                                             std::int32_t& kind, _FOLDER_ICON& icon, RemoteFolderSeams seams) {
    CRemoteFolderDialog dialog(parent, std::move(seams));
    dialog.setBrowseType(browseType);
    // Modal without exec(): the dialog hides while the browser is open, and hiding would end
    // an exec() at once.
    QEventLoop loop;
    // The loop ends on finished, which hiding does not emit, so the call lasts until the dialog
    // has a real answer.
    connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    // Window modality blocks the parent's window; with no parent there is nothing to block, so the
    // whole application is blocked instead.
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.open();
    loop.exec();
    if (dialog.result() != pw::IDOK) return false;
    dialog.getRemoteFolder(path, kind, icon);
    // OK with an empty path counts as no choice.
    return !path.empty();
}

// First asks the desktop's file manager over D-Bus to show the program selected in its folder,
// waiting at most 3000 ms. If no proper reply comes, xdg-open opens the folder, without selecting
// the program.
void CRemoteFolderDialog::showServerProgram() {
    const std::string program = platform::programFolder() + "/DVUServer";
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(program)).toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
    // Static so that the pid added below outlives this call: xdg-open is not waited for, and
    // reap() in a later fallback can collect it once it has ended.
    static platform::process::ChildReaper reaper;
    reaper.reap();
    pid_t pid = 0;
    if (platform::process::spawnProgram("/usr/bin/xdg-open", {platform::programFolder()}, pid) == 0)
        reaper.add(pid);
    else
        LOG_ERR(u" (CRemoteFolderDialog::showServerProgram)", u"The file manager could not be started");
}
