/*
 * Runs the server's main window and its tray icon on top of the network service. OnInitDialog
 * fills the controls and starts the network; from then on hiding the window leaves the server
 * running. Commands pass through onCommand or onMenuCommand, mostly to the model, and the folder
 * list is refilled from the model's rows. The save listener and showBalloon queue their work to
 * the window's thread before it touches a control. Exit and the destructor both go through
 * shutdown.
 */
#include "server/windows/DVUServerDlg.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QTimer>

#include "common/log/DebugLog.h"
#include "dataio/Mevro.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/error/Win32Error.h"
#include "platform/text/Format.h"
#include "platform/window/PromptService.h"
#include "server/core/PackageHandler.h"
#include "server/windows/HostHistoryDlg.h"
#include "server/windows/KavoMenu.h"
#include "server/windows/ServerAboutDlg.h"
#include "server/windows/ServerDialogIds.h"
#include "ui/qt/BrvStatic.h"
#include "ui/qt/Colors.h"
#include "ui/qt/DialogTexts.h"
#include "ui/qt/FolderChooser.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Header.h"
#include "ui/qt/IconLoader.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/MapRequest.h"
#include "ui/qt/Paint.h"
#include "ui/qt/QtText.h"
#include "ui/qt/TransparentPicCtrl.h"

namespace pw = platform::window;
using namespace server_dialog;
using ui::qt::qs;

namespace {

// The title band's height before scaling. The painted band and the area that opens the menu both
// take it through sy, so they stay the same size.
constexpr int kBand = 72;
constexpr int kFooterTop = 352;
// The mail line's text while there is no mail to share.
const QColor kMailOffText{170, 170, 170};

DialogDef makeDefinition() {
    DialogDef d{102, u"DLG_KREL", 560, kFooterTop + 24, KeyRule::Swallow, true, {}};
    d.add(IDC_ICON, ControlKind::IconPicture, 16, 12, 48, 48);
    d.add(IDC_TITLE, ControlKind::Static, 76, 8, 340, 22);
    d.add(IDC_GUIDE, ControlKind::Static, 76, 32, 340, 36, CF_NO_ELLIPSIS);
    // The picture of two computers in step, at the right end of the title band.
    d.add(IDC_PICTURE_TOP, ControlKind::Picture, 424, 6, 120, 60, CF_NO_TABSTOP);
    d.add(IDC_FOLDER_HEADING, ControlKind::Static, 16, 80, 430, 20);
    d.add(IDC_FOLDER_GUIDE, ControlKind::Static, 16, 100, 430, 18);
    d.add(IDC_FOLDERS, ControlKind::ListCtrl, 16, 122, 430, 130);
    d.add(IDC_ADD, ControlKind::Button, 454, 122, 90, 24);
    d.add(IDC_REMOVE, ControlKind::Button, 454, 152, 90, 24);
    d.add(IDC_PICTURE_SIDE, ControlKind::Picture, 467, 188, 64, 64);
    d.add(IDC_MAIL_HEADING, ControlKind::Static, 16, 262, 430, 20);
    d.add(IDC_MAIL, ControlKind::CheckBox, 16, 286, 18, 18);
    d.add(IDC_MAIL_GUIDE, ControlKind::Static, 38, 286, 506, 18);
    d.add(IDC_OPTION, ControlKind::Button, 16, 316, 90, 24);
    d.add(IDC_HELP, ControlKind::Button, 114, 316, 90, 24);
    // A disabled filler that completes the footer: 359 + 3 * 67 gives the dialog's width of 560,
    // so a change to one button moves the others.
    d.add(IDC_FOOTER_MIDDLE, ControlKind::FooterButton, 0, kFooterTop, 359, 24, CF_DISABLED | CF_NO_TABSTOP);
    d.add(IDC_OK, ControlKind::FooterButton, 359, kFooterTop, 67, 24);
    d.add(IDC_CANCEL, ControlKind::FooterButton, 426, kFooterTop, 67, 24);
    d.add(IDC_APPLY, ControlKind::FooterButton, 493, kFooterTop, 67, 24);
    return d;
}

} // namespace

const DialogDef& CDVUServerDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

// Members are built in the order the class declares them, so seams_ must stand before tray_ and
// network_, and network_ before handler_ and model_, which take its configuration manager. A given
// tray is moved out of seams_, so only tray_ may be used afterwards.
CDVUServerDlg::CDVUServerDlg(bool startedAtLogon, ServerWindowSeams seams)
    : CKavoBaseDlg(definition(), nullptr),
      seams_(std::move(seams)),
      startedAtLogon_(startedAtLogon),
      tray_(seams_.tray ? std::move(seams_.tray) : std::make_unique<QtTrayIcon>()),
      network_(seams_.network),
      prompt_(getWindowHandle()),
      handler_(&network_.configMgr(), &prompt_, this),
      model_(*this, network_.configMgr(), getWindowHandle()) {
    bind<CKavoPicCtrl>(IDC_PICTURE_TOP, 146, true, QStringLiteral("PNG"));
    bind<CKavoPicCtrl>(IDC_PICTURE_SIDE, 150, true, QStringLiteral("PNG"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    if (seams_.mailInstalled) handler_.setMailInstalled(seams_.mailInstalled);
    // The result and the configuration are copied into the queued call, as the reference passed in
    // need not live until the window's thread gets to it. With the window as the context, Qt drops
    // the call if the window is gone by then.
    handler_.setSaveListener([this](HRESULT hr, const _DUVA_SERVER_CONFIG& saved) {
        QMetaObject::invokeMethod(
            this,
            [this, hr, saved] {
                // options_ is set only while the options dialog is open; a save at another time
                // has no list to bring up to date.
                if (FAILED(hr))
                    model_.showError(hr);
                else if (options_)
                    options_->fillHostList(saved);
            },
            Qt::QueuedConnection);
    });
    tray_->onDoubleClick = [this] { onTrayDoubleClick(); };
}

// After Exit this finds stopped_ set and does nothing more.
CDVUServerDlg::~CDVUServerDlg() { shutdown(); }

CKavoListCtrl* CDVUServerDlg::folderList() const { return itemAs<CKavoListCtrl>(IDC_FOLDERS); }

HRESULT CDVUServerDlg::loadUIStrings() {
    return loadItemTexts(*this,
                         {
                             {0, u"DLG_KREL_TITLE"},
                             {IDC_TITLE, u"DLG_KREL_TITLE"},
                             {IDC_GUIDE, u"DLG_KREL_GUIDE"},
                             {IDC_FOLDER_HEADING, u"DLG_KREL_FOLDER"},
                             {IDC_FOLDER_GUIDE, u"DLG_KREL_FOLDER_GUIDE"},
                             {IDC_ADD, u"DLG_KREL_ADD"},
                             {IDC_REMOVE, u"COMMON_REMOVE"},
                             {IDC_MAIL_HEADING, u"DLG_KREL_EMAIL"},
                             {IDC_MAIL_GUIDE, u"DLG_KREL_EMAIL_GUIDE"},
                             {IDC_OPTION, u"COMMON_OPTION"},
                             {IDC_HELP, u"COMMON_HELP"},
                             {IDC_OK, u"COMMON_OK"},
                             {IDC_CANCEL, u"COMMON_CANCEL"},
                             {IDC_APPLY, u"DLG_KREL_BTN_APPLY"},
                         },
                         u" (CDVUServerDlg::loadUIStrings)");
}

bool CDVUServerDlg::OnInitDialog() {
    LOG_IF_FAILED(u" (CDVUServerDlg::OnInitDialog)", loadUIStrings());
    placeFooter({}, {IDC_APPLY, IDC_CANCEL, IDC_OK}, IDC_FOOTER_MIDDLE);
    setItemsFont({IDC_TITLE, IDC_FOLDER_HEADING, IDC_MAIL_HEADING}, metrics().UI_FONT_NORMAL, QFont::Bold);
    setItemsFont({IDC_GUIDE, IDC_FOLDER_GUIDE, IDC_MAIL_GUIDE}, metrics().UI_FONT_NORMAL);
    for (std::int32_t id : {IDC_TITLE, IDC_GUIDE}) itemAs<CBrvStatic>(id)->transparent = true;

    CKavoListCtrl* list = folderList();
    // The single column fills the width inside the frame, which takes its share on both sides.
    list->addColumn(QString(), list->width() - 2 * list->frameWidth());
    list->setColumnMayShorten(0);  // paths
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);

    // Our own icon, not a file beside the program.
    QPixmap large;
    CIconLoader::getIconByIndex(large, metrics().UI_ICON_LARGE);
    if (auto* icon = itemAs<CTransparentPicCtrl>(IDC_ICON)) {
        icon->initialize(metrics().UI_ICON_LARGE);
        icon->SetIcon(large);
    }
    QPixmap small;
    CIconLoader::getIconByIndex(small, 16);
    setWindowIcon(QIcon(large));
    // The tray falls back to the large icon when no small one was loaded.
    tray_->show(QIcon(small.isNull() ? large : small), qs(getUIText(u"DLG_KREL_TITLE")));
    buildMenu();
    // The window menu: About and Help.
    std::u16string about, help;
    // Both entries or neither: one unreadable text, or no header, leaves the window menu unset.
    if (SUCCEEDED(getUIString(u"COMMON_ABOUT", about)) && SUCCEEDED(getUIString(u"COMMON_HELP", help)) && header())
        header()->setMenuItems({{ID_SYS_ABOUT, qs(about)}, {ID_SYS_HELP, qs(help)}});
    // As in the client: the title band with the icon, the title and the guide opens it too.
    setMenuBand(sy(kBand));

    // The model comes first, since refillList asks it whether the rows have changed.
    model_.refill();
    refillList();
    bool installed = false;
    // A seam, when set, answers in place of the real lookup. Otherwise mail counts as installed
    // only if the lookup succeeds and also reports a nonzero value.
    if (seams_.mailInstalled) {
        installed = seams_.mailInstalled();
    } else {
        std::int32_t found = 0;
        installed = SUCCEEDED(CMevro::beOutlookInstalled(found)) && found != 0;
    }
    model_.checkMail(installed);
    if (!installed)
        if (auto* guide = itemAs<CBrvStatic>(IDC_MAIL_GUIDE)) {
            guide->textColor = kMailOffText;
            guide->update();
        }

    // Started this late because connections may call back through handler_ once the network runs,
    // and the controls, the tray icon and its menu are set up by then.
    networkResult_ = network_.initialize(&handler_);
    const bool portTaken = networkResult_ == hresultFromWin32(win32::WSAEADDRINUSE);
    // One notice over the window for the port, whether the TCP front or discovery found it taken;
    // the window stays.
    if (portTaken || network_.discoveryPortTaken()) {
        // The text takes one number, the port. If it cannot be read, no box appears and the window
        // opens all the same.
        std::u16string format;
        if (SUCCEEDED(CIniFileMgr::getInstance()->readFormat(u"DLG_KREL", u"DLG_KREL_PORTOCCUPY", "d", format)))
            pw::messageBox(getWindowHandle(), platform::format(format, static_cast<int>(network_.port())),
                           getUIText(u"DLG_KREL_TITLE"), pw::MB_OK | pw::MB_ICONEXCLAMATION);
    }
    // A port already taken was dealt with above; any other failure goes to the log, and the window
    // still opens.
    if (!portTaken) LOG_IF_FAILED(u" (CDVUServerDlg::OnInitDialog)", networkResult_);
    return true;
}

void CDVUServerDlg::buildMenu() {
    std::u16string settings, about, exit;
    // All three texts or no menu: the first one that cannot be read ends the function before the
    // tray is given anything.
    if (FAILED(CIniFileMgr::getInstance()->readString(u"DLG_KREL_MENU", u"DLG_KREL_SETTINGS", settings)) ||
        FAILED(CIniFileMgr::getInstance()->readString(u"DLG_KREL_MENU", u"COMMON_ABOUT", about)) ||
        FAILED(CIniFileMgr::getInstance()->readString(u"DLG_KREL_MENU", u"COMMON_EXIT", exit))) {
        LOG_ERR(u" (CDVUServerDlg::OnTrayNotify)", u"The menu's texts cannot be read");
        return;
    }
    menu_ = new CKavoMenu(scaleX(dpiState(), 18), this);
    menu_->setFont(ui::qt::fontOfCellHeight(font(), metrics().UI_FONT_NORMAL));
    for (auto [id, text] : {std::pair{ID_MENU_SETTINGS, settings}, std::pair{ID_MENU_ABOUT, about},
                            std::pair{ID_MENU_EXIT, exit}}) {
        QAction* action = menu_->addAction(qs(text));
        action->setData(id);
        // A copy, because a lambda cannot capture a structured binding before C++20.
        const std::int32_t command = id;
        connect(action, &QAction::triggered, this, [this, command] { onMenuCommand(command); });
    }
    tray_->setMenu(menu_);
    tray_->onContextMenu = [this](const QPoint& pos) { menu_->popup(pos); };
}

// A start by hand shows the window. At logon it stays hidden behind the tray icon, or is minimized
// when there is no tray, as the user could not reach it otherwise.
void CDVUServerDlg::start() {
    // The icon and the network first; the window itself is never drawn before it hides.
    initDialog();
    if (!startedAtLogon_) return show();
    if (!tray_->available()) showMinimized();
}

void CDVUServerDlg::refillList() {
    // This runs after each command, so the list is left alone unless the model reports changed
    // rows.
    if (!model_.takeRowsChanged()) return;
    CKavoListCtrl* list = folderList();
    list->clear();
    for (const std::u16string& row : model_.rows()) list->addRow({qs(row)});
}

// Without a tray icon nothing could call a hidden window back, so it is minimized instead.
void CDVUServerDlg::hideWindow() {
    if (tray_->available())
        hide();
    else
        showMinimized();
}

void CDVUServerDlg::showWindow() {
    initDialog();
    showNormal();
    // Shown already but never mapped by the window manager: asked for again before the front.
    ui::qt::askToMapAgain(*this);
    raise();
    activateWindow();
}

// Serves the menu's Settings entry as well, so both ways in refill the model and then the list.
void CDVUServerDlg::onTrayDoubleClick() {
    showWindow();
    model_.refill();
    refillList();
}

// exec returns when the dialog closes. A seam must not keep the dialog after returning either,
// because the callers pass objects that live on their own stack.
int CDVUServerDlg::runModal(CKavoBaseDlg& dialog) { return seams_.runModal ? seams_.runModal(dialog) : dialog.exec(); }

// Takes the ids of the tray menu and, through OnSysCommand, those of the window menu, which is why
// About has two.
void CDVUServerDlg::onMenuCommand(std::int32_t id) {
    switch (id) {
    case ID_MENU_SETTINGS: onTrayDoubleClick(); break;
    case ID_MENU_ABOUT:
    case ID_SYS_ABOUT: {
        // A hidden window is not used as the parent, so About stands on its own when it is opened
        // from the tray.
        CServerAboutDlg about(isVisible() ? this : nullptr);
        runModal(about);
        break;
    }
    case ID_SYS_HELP: launchHelp(); break;
    case ID_MENU_EXIT: {
        // Without a dispatcher there is nothing to count, and confirmExit is asked with 0
        // connections.
        CPackageHandler* dispatcher = network_.serverSocket().packageHandler();
        const std::size_t connections = dispatcher ? dispatcher->connectionCount() : 0;
        if (!model_.confirmExit(connections)) return;
        // Reached only after the user's consent; a refusal leaves everything running. The network
        // is stopped before ended is emitted, so its receivers find the server already down.
        shutdown();
        hide();
        emit ended();
        break;
    }
    default: break;
    }
}

void CDVUServerDlg::OnSysCommand(int id) { onMenuCommand(id); }

void CDVUServerDlg::addFolder() {
    const QString title = qs(getUIText(u"DLG_KREL_BROWSE")) + QStringLiteral(":");
    // The product's folder chooser, as the client's; a network folder cannot be chosen.
    // Its boxes, as the server's own, bear the server's name.
    const std::u16string caption = getUIText(u"DLG_KREL_TITLE");
    const std::u16string path = seams_.chooseFolder ? seams_.chooseFolder(this, title)
                                                    : chooseLocalFolder(this, ui::qt::u16(title), false, caption);
    // An empty path means that no folder was chosen, so nothing is reported.
    if (path.empty()) return;
    if (!model_.addFolder(path))
        pw::messageBox(getWindowHandle(), platform::systemErrorText(win32::ERROR_BAD_PATHNAME), caption,
                       pw::MB_OK | pw::MB_ICONERROR);
}

// Every id ends in refillList, so a change made in the model shows at once, whichever control
// caused it.
void CDVUServerDlg::onCommand(std::int32_t id, int) {
    switch (id) {
    case IDC_ADD: addFolder(); break;
    case IDC_REMOVE: model_.removeFolder(folderList()->selectedIndex()); break;
    case IDC_APPLY: model_.applySettings(); break;
    // OK applies and then hides, while Cancel hides without applying. Neither stops the server.
    case IDC_OK:
        model_.applySettings();
        hideWindow();
        break;
    case IDC_CANCEL: hideWindow(); break;
    case IDC_OPTION: {
        CHostHistoryDlg options(this, network_.configMgr());
        // Points at a dialog on this stack so that the save listener can refresh its host list,
        // and is cleared before the dialog goes. The listener's queued part runs on this same
        // thread, so no lock is needed.
        options_ = &options;
        runModal(options);
        options_ = nullptr;
        break;
    }
    case IDC_HELP: launchHelp(); break;
    default: break;
    }
    refillList();
}

// Cancelling the dialog acts like the Cancel button: the window goes away and the server keeps
// running.
void CDVUServerDlg::OnCancel() { hideWindow(); }

void CDVUServerDlg::changeEvent(QEvent* e) {
    CKavoBaseDlg::changeEvent(e);
    // With a tray, minimizing means hiding. The zero timer puts that off until the state change
    // has been handled, so the window is not hidden in the middle of its own event.
    if (e->type() == QEvent::WindowStateChange && isMinimized() && tray_->available())
        QTimer::singleShot(0, this, [this] { hide(); });
}

void CDVUServerDlg::showBalloon(const _DUVA_HOST_ITEM& host) {
    // On the connection's thread: the texts now, the balloon on the window's thread; the icon
    // itself is never touched.
    std::u16string title, format;
    if (FAILED(CIniFileMgr::getInstance()->readString(u"DLG_KREL", u"DLG_KREL_TITLE", title)) ||
        FAILED(CIniFileMgr::getInstance()->readFormat(u"DLG_KREL", u"DLG_KREL_BALLOON", "s", format))) {
        LOG_ERR(u" (CDVUServerDlg::showBalloonToolTip)", u"The balloon's texts cannot be read");
        return;
    }
    const std::u16string text = platform::format(format, host.hostName);
    // The lambda holds copies of both texts, since the locals here are gone by the time the
    // window's thread runs it.
    QMetaObject::invokeMethod(
        this,
        [this, title, text] {
            // Asked at the time of showing, on the window's thread; without a tray the text goes
            // to the log instead.
            if (tray_->available())
                tray_->showMessage(qs(title), qs(text), 1000);
            else
                LOG_INF(u" (CDVUServerDlg::showBalloonToolTip)", u"%s", text);
        },
        Qt::QueuedConnection);
}

void CDVUServerDlg::shutdown() {
    // Both Exit and the destructor come here. The flag is set before the work, so the network is
    // stopped and the icon removed just once.
    if (stopped_) return;
    stopped_ = true;
    // Open requests end denied before discovery and the TCP front stop.
    network_.stop();
    tray_->remove();
}

void CDVUServerDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
    // Begins below the header and has the same scaled height that OnInitDialog gave to
    // setMenuBand.
    ui::qt::drawTitleBand(p, QRect(0, headerHeight(), width(), sy(kBand)));
}
