/*
 * Assembles the main window and ties its controller to the UI manager, the row list and the
 * engine's messages. Footer clicks, menu choices and window messages go to the controller, which
 * calls back through the view methods to create rows, move the selection, open dialogs or quit.
 * The constructor builds a chain of objects that refer to one another, and the destructor takes it
 * down in reverse, with the rows removed first. Initialisation attaches the engine interface and
 * lays out the window before the controller loads and starts anything.
 */
#include "client/windows/KavoDlg.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>

#include "client/core/MainWindowIds.h"
#include "client/core/UIManagerPreviewHost.h"
#include "client/core/UIManagerRunControl.h"
#include "client/windows/AboutDlg.h"
#include "client/windows/ConflictQuestion.h"
#include "client/windows/DialogFactory.h"
#include "client/windows/ItemDlg.h"
#include "client/windows/LogDlg.h"
#include "client/windows/PreviewDlg.h"
#include "common/ProductNames.h"
#include "common/log/DebugLog.h"
#include "engine/interfaces/SyncMessages.h"
#include "platform/error/HResult.h"
#include "platform/window/PromptService.h"
#include "ui/bridge/ClassWindowServer.h"
#include "ui/core/PowerEvents.h"
#include "ui/qt/BrvStatic.h"
#include "ui/qt/DlgListBox.h"
#include "ui/qt/MapRequest.h"
#include "ui/qt/Header.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/QtText.h"
#include "ui/qt/Skins.h"

using namespace main_window;
namespace pw = platform::window;
using ui::qt::qs;

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 445;
constexpr int kFooterTop = kHeight - 24;

// The footer buttons join without gaps across the full width: 90 + 67 + 406 + 80 + 77 = 720. The
// middle one is a disabled filler, so a changed width must be made up in its neighbours.
DialogDef makeDefinition() {
    DialogDef d{102, u"DLG_MAIN", kWidth, kHeight, KeyRule::Swallow, true, {}};
    d.add(IDC_LOGO, ControlKind::Picture, 10, 8, 52, 52, CF_NO_TABSTOP);
    d.add(IDC_TITLE, ControlKind::Static, 72, 8, 420, 24);
    d.add(IDC_DESC, ControlKind::Static, 72, 34, 630, 32, CF_NO_ELLIPSIS);
    d.add(IDC_COL_ACTIVE, ControlKind::Static, 2, 71, 36, 18);
    d.add(IDC_COL_FOLDER1, ControlKind::Static, 40, 71, 190, 18);
    d.add(IDC_COL_TYPE, ControlKind::Static, 242, 71, 64, 18);
    d.add(IDC_COL_FOLDER2, ControlKind::Static, 314, 71, 200, 18);
    d.add(IDC_COL_STATUS, ControlKind::Static, 530, 71, 170, 18);
    d.add(IDC_ROWS, ControlKind::ListBox, 0, 92, kWidth, 303);
    // Inside the row list; placed by the layout.
    d.add(IDC_WELCOME, ControlKind::Static, 20, 243, 680, 60, CF_OVERLAP | CF_NO_ELLIPSIS);
    d.add(IDC_ADD_TASK, ControlKind::FooterButton, 0, kFooterTop, 90, 24);
    d.add(IDC_HELP, ControlKind::FooterButton, 90, kFooterTop, 67, 24);
    d.add(IDC_FOOTER_MIDDLE, ControlKind::FooterButton, 157, kFooterTop, 406, 24, CF_DISABLED | CF_NO_TABSTOP);
    d.add(IDC_PREVIEW, ControlKind::FooterButton, 563, kFooterTop, 80, 24);
    d.add(IDC_START_STOP, ControlKind::FooterButton, 643, kFooterTop, 77, 24);
    return d;
}

} // namespace

const DialogDef& CKavoDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

CKavoDlg::CKavoDlg(QWidget* parent, UIManagerSeams seams)
    : CKavoBaseDlg(definition(), parent), factory_(std::make_unique<CDialogFactory>(this)) {
    // Each object keeps to those made before it: the manager uses the factory, the run control
    // uses the manager, and the controller uses both. If the manager's constructor throws, this
    // class's destructor does not run and the members made so far are simply destroyed.
    manager_ = std::make_unique<CUIManager>(*factory_, std::move(seams));
    run_ = std::make_unique<UIManagerRunControl>(*manager_);
    // IMainWindowView is a private base, so the conversion has to happen here inside the class;
    // make_unique would have no access to it.
    IMainWindowView& view = *this;
    controller_ = std::make_unique<MainWindowController>(*this, view, *run_, *manager_, getWindowHandle());
    bind<CKavoPicCtrl>(IDC_LOGO, 227, true, QStringLiteral("PNG"));
    setWindowIcon(QIcon(QPixmap::fromImage(ui::qt::loadSkin(ui::qt::SkinKind::Png, 128))));
}

CKavoDlg::~CKavoDlg() {
    // Power events and activation messages both lead to the controller, so their sources are cut
    // off before anything is dismantled.
    if (IPowerEvents* events = powerEvents()) events->unsubscribe(getWindowHandle());
    activation_.reset();
    // A run still under way (the window destroyed without its Cancel) ends first; what it posts
    // meanwhile is not handled any more.
    closing_ = true;
    if (controller_->syncing()) {
        run_->releaseWorker();
        run_->stopSync();
    }
    // The rows go before the UI manager, whose engine may still hold their windows.
    if (CDlgListBox* list = rowList())
        while (list->model().count() > 0) list->removeItem(list->model().count() - 1);
    // The rows were given the controller by reference, which is why they are gone by now. The
    // remaining objects go in the reverse order of their making.
    controller_.reset();
    run_.reset();
    manager_.reset();
}

CDlgListBox* CKavoDlg::rowList() const { return itemAs<CDlgListBox>(IDC_ROWS); }

// Null when there is no list or when the entry is not a CItemDlg, so callers check the result.
CItemDlg* CKavoDlg::row(std::int32_t index) const {
    CDlgListBox* list = rowList();
    return list ? dynamic_cast<CItemDlg*>(list->model().row(index)) : nullptr;
}

// The flag is read once, in OnInitDialog; setting it after that has no effect.
void CKavoDlg::listenForActivation() { listen_ = true; }

void CKavoDlg::activate() {
    LOG_INF(u" (CKavoDlg::activate)", u"Activated by a second start");
    // Raising a window that was never mapped shows nothing: it is asked for again first.
    if (isMinimized()) showNormal();
    ui::qt::askToMapAgain(*this);
    raise();
    activateWindow();
    // A dialog open over the window comes to the front with it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        // The main window runs modally itself and can be the active modal widget, hence the
        // comparison with this. The inner dialog is raised after the main window so that it ends
        // up on top.
        if (modal->isMinimized()) modal->showNormal();
        ui::qt::askToMapAgain(*modal);
        modal->raise();
        modal->activateWindow();
    }
}

bool CKavoDlg::OnInitDialog() {
    if (auto* desc = itemAs<CBrvStatic>(IDC_DESC)) desc->noEllipsis = true;
    if (auto* welcome = itemAs<CBrvStatic>(IDC_WELCOME)) welcome->noEllipsis = true;
    controller_->loadUIStrings();
    // The activation target: a second interactive start finds this window.
    if (listen_) {
        // Failing to create the activation window is logged and nothing more: the main window
        // opens as usual but does not answer a second start.
        platform::ipc::ClassWindow window;
        if (std::uint32_t err = platform::ipc::ClassWindow::create(product::kClientWindowClass, window))
            LOG_FAILED(u" (CKavoDlg::OnInitDialog)", hresultFromWin32(err));
        else
            activation_ = std::make_unique<ui::bridge::ClassWindowServer>(
                std::move(window), [this](std::u16string_view message) -> std::uint32_t {
                    // The callback holds a plain pointer to this window, which is why the
                    // destructor drops activation_ before the controller. An unknown message is
                    // ignored and gets the same reply of 0.
                    if (message == product::kActivateMessage)
                        activate();
                    else if (message == product::kRunResultsMessage)
                        controller_->onRunResultsStored();
                    return 0;
                });
    }
    // The interface is attached before loadAndStart, so that a run begun there already has a
    // window for its questions and its end message.
    controller_->attachInterface(this);
    if (IPowerEvents* events = powerEvents()) events->subscribe(getWindowHandle());
    if (CHeader* band = header())
        band->setMenuItems({{ID_MENU_ABOUT, qs(getUIText(u"DLG_MAIN_BUTTON9"))},
                            {ID_MENU_HELP, qs(getUIText(u"DLG_MAIN_BUTTON8"))}});
    // The dark band with the logo, the title and the description opens the menu too.
    setMenuBand(metrics().UI_TITLE_BAND_HEIGHT);
    // The strings must be loaded by now, because the layout measures the "Active" caption.
    // loadAndStart comes last, so whatever it asks of the view finds the list in place.
    layout();
    controller_->loadAndStart();
    return true;
}

void CKavoDlg::layout() {
    const UiMetrics& m = metrics();
    // Fonts are set before any measuring, since the caption width below depends on them.
    setItemsFont({IDC_TITLE, IDC_WELCOME}, m.UI_FONT_LARGE);
    setItemsFont({IDC_DESC, IDC_COL_ACTIVE, IDC_COL_FOLDER1, IDC_COL_TYPE, IDC_COL_FOLDER2, IDC_COL_STATUS}, m.UI_FONT_NORMAL);

    // "Active" grows to its text; the Folder 1 title keeps a gap after it wide enough that the
    // two titles never read as one.
    auto* active = itemAs<CBrvStatic>(IDC_COL_ACTIVE);
    const int needed = active->fontMetrics().horizontalAdvance(active->text());
    if (needed > active->width()) active->resize(needed, active->height());
    QWidget* folder1 = item(IDC_COL_FOLDER1);
    // Unscaled, a caption 44 wide gives 2 + 44 + 8 - 40 = 14, so the Folder 1 title moves from 40
    // to 54 and narrows from 190 to 176, keeping its right edge at 230. A second call then finds a
    // shift of 0 and changes nothing.
    const int shift = active->x() + std::max(needed, active->width()) + sx(8) - folder1->x();
    if (shift > 0) folder1->setGeometry(folder1->x() + shift, folder1->y(), folder1->width() - shift, folder1->height());

    // The row list spans the width below the two top bands, keeping its height.
    CDlgListBox* list = rowList();
    const int listTop = headerHeight() + m.UI_TITLE_BAND_HEIGHT + m.UI_MAIN_BAND_HEIGHT;
    list->setGeometry(0, listTop, width(), list->height());
    QWidget* welcome = item(IDC_WELCOME);
    // The welcome text fills the lower half of the list, with a margin of 20 scaled pixels on
    // either side. It is raised because it overlaps the list and would otherwise be hidden behind
    // it.
    welcome->setGeometry(list->x() + sx(20), listTop + list->height() / 2, list->width() - sx(40), list->height() / 2);
    welcome->raise();

    placeFooter({IDC_ADD_TASK, IDC_HELP}, {IDC_START_STOP, IDC_PREVIEW}, IDC_FOOTER_MIDDLE);
}

void CKavoDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The fill comes first, so a band whose bitmap is not available shows as plain dark
    // background.
    p.fillRect(rect(), QColor(50, 50, 50));
    const UiMetrics& m = metrics();
    const int top = headerHeight();
    auto band = [&](int id, int y, int h) {
        const QImage image = ui::qt::loadSkin(ui::qt::SkinKind::Bitmap, id);
        if (!image.isNull()) p.drawImage(QRect(0, top + y, width(), h), image);
    };
    band(173, 0, m.UI_TITLE_BAND_HEIGHT);
    band(174, m.UI_TITLE_BAND_HEIGHT, m.UI_MAIN_BAND_HEIGHT);
    band(158, m.UI_MAIN_BOTTOM_TOP, m.UI_MAIN_BOTTOM_HEIGHT);
}

void CKavoDlg::onCommand(std::int32_t id, int code) {
    if (code != BN_CLICKED) return;
    switch (id) {
    // One button serves for both starting and stopping; the controller tells which is meant.
    case IDC_START_STOP: controller_->onStartStop(); break;
    case IDC_ADD_TASK: controller_->onAddTask(); break;
    case IDC_PREVIEW: controller_->onPreview(); break;
    case IDC_HELP: controller_->onHelp(); break;
    default: break;
    }
}

std::intptr_t CKavoDlg::onMessage(const pw::Message& msg) {
    // While the destructor stops a run, messages may still arrive; dropping them here keeps them
    // from a controller about to be destroyed.
    if (closing_) return 0;
    switch (msg.message) {
    case WM_SYNC_RUN_FINISHED: controller_->onRunFinished(msg.wParam); return 0;
    // The engine's close after a scheduled run.
    case pw::WM_CLOSE: controller_->onCancel(); return 0;
    // The results follow the Win32 conventions: 1 grants a power request, and for the end of the
    // session 1 agrees while 0 objects.
    case pw::WM_POWERBROADCAST: controller_->onPowerBroadcast(msg.wParam); return 1;
    case pw::WM_QUERYENDSESSION: return controller_->onQueryEndSession() ? 1 : 0;
    default: return 0;
    }
}

void CKavoDlg::OnSysCommand(int id) {
    if (id == ID_MENU_ABOUT)
        controller_->onAbout();
    else if (id == ID_MENU_HELP)
        CKavoBaseDlg::launchHelp();
}

HRESULT CKavoDlg::confirmDelete(_DUVA_DELETE_CONFLICT* conflict) {
    return askDeleteQuestion(CKavoBaseDlg::getWindowHandle(), conflict);
}

HRESULT CKavoDlg::confirmOverwrite(_DUVA_OVERWRITE_CONFLICT* conflict) {
    return askOverwriteQuestion(CKavoBaseDlg::getWindowHandle(), conflict);
}

// Preview, Log and About all open through here, so a runner that is set replaces their modal loop.
// The conflict questions do not pass through it.
int CKavoDlg::runDialog(CKavoBaseDlg& dialog) { return runner_ ? runner_(dialog) : dialog.exec(); }

void CKavoDlg::setTitle(const std::u16string& title) { setWindowTitle(qs(title)); }

// The entry is not applied here, so the row comes back without its task's data. The row is a child
// of the list's viewport and is initialised before it learns its list, so it cannot select itself
// during that step.
ITaskRow* CKavoDlg::createRow(const _UI_TASK_ENTRY&) {
    CDlgListBox* list = rowList();
    auto* row = new CItemDlg(*controller_, list->viewport());
    row->initDialog();
    row->setListBox(list);
    std::unique_ptr<IListRow> owned(row);
    int index = -1;
    if (FAILED(list->addItem(owned, index))) return nullptr;  // `owned` deletes the row
    // The list owns the row from here on; the returned pointer is good until removeRow or the
    // destructor takes the row out.
    return row;
}

// This ends the row's life, and the rows after it move up by one index.
void CKavoDlg::removeRow(std::int32_t index) { rowList()->removeItem(index); }

void CKavoDlg::selectRow(std::int32_t index) { rowList()->selectItem(index); }

std::int32_t CKavoDlg::selectedRow() const { return rowList()->model().selected(); }

void CKavoDlg::enableRowButtons(bool enable) {
    CDlgListBox* list = rowList();
    for (std::int32_t i = 0; i < list->model().count(); ++i)
        if (CItemDlg* r = row(i)) r->presenter().enableButtons(enable);
}

void CKavoDlg::runPreview(std::vector<_UI_TASK_ENTRY>& entries) {
    // The host refers to the caller's entries and is declared before the dialog, so it outlives
    // the dialog that uses it.
    UIManagerPreviewHost host(*manager_, entries);
    CPreviewDlg preview(host, this);
    runDialog(preview);
}

void CKavoDlg::runLog(std::int32_t taskNo, const std::u16string& taskName) {
    CLogDlg log(this);
    // The task is set before the dialog runs, so the log knows whose entries it is to show when it
    // opens.
    log.setMember(taskNo, taskName);
    runDialog(log);
}

HRESULT CKavoDlg::runAbout() {
    CAboutDlg about(this);
    // A failed initialisation returns its error to the caller, and the dialog is not shown.
    RETURN_IF_FAILED(u" (CKavoDlg::OnSysCommand)", about.initialize());
    runDialog(about);
    return S_OK;
}

void CKavoDlg::quit() {
    // The flag is set before done because quit can come before the modal loop has begun; ended()
    // then tells the starter not to enter it.
    ended_ = true;
    done(pw::IDCANCEL);
}
