/*
 * Runs the preview window around model_, which holds the run's state and decides what a click,
 * command or message means. The constructor gives the model its window handle and the two conflict
 * questions; OnInitDialog prepares fonts and lists, subscribes to power events and then hands the
 * lists to the model. After that the window follows the model: it lays out the footer again after
 * a command and sets the cursor after a message. The destructor stops the run before anything is
 * torn down.
 */
#include "client/windows/PreviewDlg.h"

#include "client/windows/ConflictQuestion.h"
#include "client/windows/RunWindowLook.h"
#include "ui/core/PowerEvents.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/MyProgressCtrl.h"
#include "ui/qt/QtText.h"

using M = PreviewDlgModel;

namespace {

// The legend pictures get their image in the constructor and are not changed afterwards, so their
// ids stay here while the other controls use the model's.
enum : std::int32_t { IDC_PIC_SUCCESS = 1358, IDC_PIC_ONGOING = 1296, IDC_PIC_FAILED = 1297, IDC_PIC_SKIP = 1359 };

DialogDef makeDefinition() {
    // The legend pairs repeat every 128 units (12, 140, 268, 396). The footer fills the window
    // exactly: 653 + 67 = 720 wide and 476 + 24 = 500 high.
    return DialogDef{229, u"DLG_PREVIEW", 720, 500, KeyRule::Swallow, true,
                     {
                         {M::IDC_GUIDE, ControlKind::Static, UiRect::fromSize(16, 22, 688, 24)},
                         {M::IDC_LIST, ControlKind::ListCtrl, UiRect::fromSize(12, 76, 696, 258)},
                         {IDC_PIC_SUCCESS, ControlKind::Picture, UiRect::fromSize(12, 343, 16, 16)},
                         {M::IDC_LEGEND_SUCCESS, ControlKind::Static, UiRect::fromSize(32, 343, 100, 16)},
                         {IDC_PIC_ONGOING, ControlKind::Picture, UiRect::fromSize(140, 343, 16, 16)},
                         {M::IDC_LEGEND_ONGOING, ControlKind::Static, UiRect::fromSize(160, 343, 100, 16)},
                         {IDC_PIC_FAILED, ControlKind::Picture, UiRect::fromSize(268, 343, 16, 16)},
                         {M::IDC_LEGEND_FAILED, ControlKind::Static, UiRect::fromSize(288, 343, 100, 16)},
                         {IDC_PIC_SKIP, ControlKind::Picture, UiRect::fromSize(396, 343, 16, 16)},
                         {M::IDC_LEGEND_SKIP, ControlKind::Static, UiRect::fromSize(416, 343, 100, 16)},
                         {M::IDC_SUMMARY, ControlKind::ListCtrl, UiRect::fromSize(12, 366, 440, 100)},
                         {M::IDC_STATUS, ControlKind::Static, UiRect::fromSize(464, 370, 244, 50), CF_NO_ELLIPSIS},
                         {M::IDC_PROGRESS, ControlKind::Progress, UiRect::fromSize(464, 430, 244, 12), CF_HIDDEN},
                         {M::IDC_FOOTER_MIDDLE, ControlKind::FooterButton, UiRect::fromSize(0, 476, 653, 24), CF_DISABLED | CF_NO_TABSTOP},
                         {M::IDC_START, ControlKind::FooterButton, UiRect::fromSize(653, 476, 67, 24), CF_DISABLED},
                     }};
}

} // namespace

const DialogDef& CPreviewDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

CPreviewDlg::CPreviewDlg(IPreviewHost& host, QWidget* parent) : CKavoBaseDlg(definition(), parent), model_(*this, host) {
    const std::pair<std::int32_t, int> legends[] = {
        {IDC_PIC_SUCCESS, 279}, {IDC_PIC_ONGOING, 280}, {IDC_PIC_FAILED, 281}, {IDC_PIC_SKIP, 282}};
    for (const auto& [id, png] : legends) bind<CKavoPicCtrl>(id, png, true, QStringLiteral("PNG"));
    model_.setWindow(getWindowHandle());
    const platform::window::WindowHandle self = getWindowHandle();
    // The questions capture the window handle by value, not the dialog, so asking one touches no
    // member of this class.
    model_.setConflictAskers([self](_DUVA_DELETE_CONFLICT* q) { askDeleteQuestion(self, q); },
                             [self](_DUVA_OVERWRITE_CONFLICT* q) { askOverwriteQuestion(self, q); });
}

CPreviewDlg::~CPreviewDlg() {
    // The run must end while model_ and the window still exist, since the model was built with a
    // reference to this dialog. The handle is unsubscribed here for the same reason: it is still
    // valid.
    model_.stopRun();
    if (IPowerEvents* events = powerEvents()) events->unsubscribe(getWindowHandle());
}

CKavoListCtrl* CPreviewDlg::operationsList() const { return itemAs<CKavoListCtrl>(M::IDC_LIST); }
CKavoListCtrl* CPreviewDlg::summaryList() const { return itemAs<CKavoListCtrl>(M::IDC_SUMMARY); }

HRESULT CPreviewDlg::loadUIStrings() {
    const HRESULT hr = model_.loadUIStrings();
    // The title comes from the model, so it is read after the strings are loaded. A failure code
    // is still returned to the caller.
    setWindowTitle(ui::qt::qs(model_.title()));
    return hr;
}

bool CPreviewDlg::OnInitDialog() {
    item(M::IDC_GUIDE)->setFont(runWindowFont(metrics().UI_FONT_LARGE, 700));
    item(M::IDC_STATUS)->setFont(runWindowFont(metrics().UI_FONT_NORMAL, 300));
    itemAs<CMyProgressCtrl>(M::IDC_PROGRESS)->initialize();
    CKavoListCtrl* list = operationsList();
    // Rows are ticked, never selected.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    summaryList()->setSelectionMode(QAbstractItemView::NoSelection);
    // Task and item names and the two paths may show shortened; operations and counts show whole.
    for (int column : {1, 3, 4, 5}) list->setColumnMayShorten(column);
    // With selection switched off, a cell click is what tells the model about a row; the column
    // goes along so that it can tell the cells apart.
    connect(list, &CKavoListCtrl::cellClicked, this, [this](int row, int column) { model_.onListClick(row, column); });
    if (IPowerEvents* events = powerEvents()) events->subscribe(getWindowHandle());
    model_.initDialog(*list, *summaryList());
    // Read again so that a title set during initDialog is shown.
    setWindowTitle(ui::qt::qs(model_.title()));
    layoutFooter();
    updateCursor();
    return true;
}

void CPreviewDlg::layoutFooter() {
    placeFooter({}, {M::IDC_START}, M::IDC_FOOTER_MIDDLE);
}

// Asks busy() afresh instead of keeping a flag here. unsetCursor() gives up the window's own
// cursor rather than forcing an arrow.
void CPreviewDlg::updateCursor() {
    if (model_.busy())
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void CPreviewDlg::onCommand(std::int32_t id, int) {
    model_.onCommand(id);
    // The button's caption changes between Start and Stop.
    layoutFooter();
}

std::intptr_t CPreviewDlg::onMessage(const platform::window::Message& msg) {
    // The model goes first because the message may change busy(). Messages are not passed on to
    // the base class, so one that needs its handling has to be forwarded here.
    model_.onMessage(msg);
    updateCursor();
    return 0;
}

void CPreviewDlg::OnCancel() { model_.onCancel(); }

void CPreviewDlg::paintEvent(QPaintEvent*) { paintRunWindow(*this); }
