/*
 * Builds and paints one task row and connects it to its presenter. Clicks, engine messages and
 * timer ticks go to the presenter, which answers through the private view methods that set the
 * background, name colour, icons and timer. The row starts without a list and can select itself
 * once setListBox has been called and the list holds it. Initialisation runs in a fixed order,
 * because the button layout depends on the captions and fonts set before it.
 */
#include "client/windows/ItemDlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "client/core/MainWindowIds.h"
#include "common/log/DebugLog.h"
#include "engine/interfaces/SyncMessages.h"
#include "ui/qt/BrvStatic.h"
#include "ui/qt/DlgListBox.h"
#include "ui/qt/IconLoader.h"
#include "ui/qt/KavoCtrlButton2.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/MyProgressCtrl.h"
#include "ui/qt/QtText.h"
#include "ui/qt/Skins.h"
#include "ui/qt/TransparentPicCtrl.h"

using namespace task_row;

namespace {

// The row is as wide as the row list less room for its scroll bar.
constexpr int kRowWidth = 702;
constexpr int kRowHeight = 84;
constexpr int kButtonsRight = 696;

// Several controls share one place: each folder icon with its mail picture, the three arrows with
// one another, and the progress bar with the date, whose 49 to 67 span covers the bar's 53 to 63.
// The mail pictures, arrows and bar start hidden, so a fresh row shows neither an arrow nor a bar.
DialogDef makeDefinition() {
    DialogDef d{143, u"DLG_MAIN", kRowWidth, kRowHeight, KeyRule::Swallow, false, {}};
    d.add(IDC_ENABLED, ControlKind::CheckBox, 10, 44, 16, 16);
    d.add(IDC_NAME, ControlKind::Static, 34, 5, 340, 24);
    d.add(IDC_ICON1, ControlKind::IconPicture, 34, 32, 48, 48, CF_NO_TABSTOP);
    d.add(IDC_MAIL1, ControlKind::Picture, 34, 32, 48, 48, CF_HIDDEN | CF_NO_TABSTOP);
    d.add(IDC_NAME1, ControlKind::Static, 88, 36, 146, 20);
    d.add(IDC_PATH1, ControlKind::Static, 88, 58, 146, 18, CF_PATH_ELLIPSIS);
    d.add(IDC_ARROW_1_TO_2, ControlKind::Picture, 242, 40, 64, 32, CF_HIDDEN | CF_NO_TABSTOP);
    d.add(IDC_ARROW_2_TO_1, ControlKind::Picture, 242, 40, 64, 32, CF_HIDDEN | CF_NO_TABSTOP);
    d.add(IDC_ARROW_BOTH, ControlKind::Picture, 242, 40, 64, 32, CF_HIDDEN | CF_NO_TABSTOP);
    d.add(IDC_ICON2, ControlKind::IconPicture, 314, 32, 48, 48, CF_NO_TABSTOP);
    d.add(IDC_MAIL2, ControlKind::Picture, 314, 32, 48, 48, CF_HIDDEN | CF_NO_TABSTOP);
    d.add(IDC_NAME2, ControlKind::Static, 368, 36, 146, 20);
    d.add(IDC_PATH2, ControlKind::Static, 368, 58, 146, 18, CF_PATH_ELLIPSIS);
    d.add(IDC_STATUS, ControlKind::Static, 530, 32, 166, 17, CF_NO_ELLIPSIS);
    d.add(IDC_DATE, ControlKind::Static, 530, 49, 166, 18);
    d.add(IDC_PROGRESS, ControlKind::Progress, 530, 53, 160, 10, CF_HIDDEN | CF_OVERLAP);
    d.add(IDC_COUNT, ControlKind::Static, 530, 67, 166, 16, CF_NO_ELLIPSIS);
    // The buttons show only on the selected row; they chain leftwards from the Log button.
    d.add(IDC_EDIT, ControlKind::ImageButton, 380, 2, 74, 28, CF_HIDDEN);
    d.add(IDC_REMOVE, ControlKind::ImageButton, 456, 2, 74, 28, CF_HIDDEN);
    d.add(IDC_RESTORE, ControlKind::ImageButton, 532, 2, 74, 28, CF_HIDDEN);
    d.add(IDC_LOG, ControlKind::ImageButton, 608, 2, kButtonsRight - 608, 28, CF_HIDDEN);
    return d;
}

// Red is in the high byte, the reverse of a Win32 COLORREF: 0x3264C8 gives red 50, green 100, blue
// 200.
QColor rgbColor(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

} // namespace

const DialogDef& CItemDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

// The presenter receives this object while timer_ and list_ are not yet initialised, so its
// constructor must not call back into the row.
CItemDlg::CItemDlg(IRowRequests& requests, QWidget* parent, TaskRowEnvironment environment)
    : CKavoBaseDlg(definition(), parent), presenter_(*this, *this, requests, std::move(environment)) {
    // A dialog is a top-level window by default; the plain widget flag keeps the row inside its
    // parent.
    setWindowFlags(Qt::Widget);
    bind<CKavoPicCtrl>(IDC_MAIL1, 313, true, QStringLiteral("PNG"));
    bind<CKavoPicCtrl>(IDC_MAIL2, 313, true, QStringLiteral("PNG"));
    bind<CKavoPicCtrl>(IDC_ARROW_1_TO_2, 199, false, QStringLiteral("PNG"));
    bind<CKavoPicCtrl>(IDC_ARROW_2_TO_1, 198, false, QStringLiteral("PNG"));
    bind<CKavoPicCtrl>(IDC_ARROW_BOTH, 196, false, QStringLiteral("PNG"));
    // The timer is created stopped and belongs to the row. It ticks between startProgressTimer and
    // stopProgressTimer, and starting it again while it runs restarts the interval.
    timer_ = new QTimer(this);
    timer_->setInterval(kProgressTimerMs);
    connect(timer_, &QTimer::timeout, this, [this] { presenter_.onTimer(); });
}

CItemDlg::~CItemDlg() = default;

bool CItemDlg::progressTimerActive() const { return timer_->isActive(); }

void CItemDlg::applyFonts() {
    const UiMetrics& m = metrics();
    setItemsFont({IDC_NAME}, m.UI_FONT_LARGE);
    setItemsFont({IDC_NAME1, IDC_NAME2, IDC_DATE, IDC_EDIT, IDC_REMOVE, IDC_RESTORE, IDC_LOG}, m.UI_FONT_NORMAL);
    setItemsFont({IDC_PATH1, IDC_PATH2, IDC_STATUS, IDC_COUNT}, m.UI_FONT_SMALL);
}

// Failing to load the strings fails the dialog. A progress bar that cannot be initialised is
// logged and the row still opens, but initUI and the button layout are then skipped.
bool CItemDlg::OnInitDialog() {
    applyFonts();
    if (FAILED(loadUIStrings())) return false;
    for (std::int32_t id : {IDC_NAME, IDC_NAME1, IDC_NAME2, IDC_DATE})
        if (auto* s = itemAs<CBrvStatic>(id)) s->textColor = rgbColor(kEnabledNameColor);
    for (std::int32_t id : {IDC_ICON1, IDC_ICON2}) itemAs<CTransparentPicCtrl>(id)->initialize(metrics().UI_ICON_LARGE);
    if (FAILED(itemAs<CMyProgressCtrl>(IDC_PROGRESS)->initialize())) {
        LOG_ERR(u" (CItemDlg::initUI)", u"Initialize progress bar error!");
        return true;
    }
    presenter_.initUI();
    layoutButtons();
    return true;
}

void CItemDlg::layoutButtons() {
    // Each button fits its caption; Log keeps its right edge and the others follow leftwards,
    // two scaled pixels apart.
    int right = sx(kButtonsRight);
    // The order of the ids is the order from right to left, and each width must be final before
    // the next button is placed. Unscaled, if Log comes out 60 wide, it lies at 636 and Restore
    // ends at 634.
    for (std::int32_t id : {IDC_LOG, IDC_RESTORE, IDC_REMOVE, IDC_EDIT}) {
        auto* b = itemAs<CKavoCtrlButton2>(id);
        b->initialize();
        b->move(right - b->width(), b->y());
        right = b->x() - sx(2);
    }
}

// The check box has a handler of its own; any other clicked control reaches the presenter by its
// id, so a new button needs no change here.
void CItemDlg::onCommand(std::int32_t id, int code) {
    if (code != BN_CLICKED) return;
    if (id == IDC_ENABLED)
        presenter_.onEnableClicked();
    else
        presenter_.onButton(id);
}

std::intptr_t CItemDlg::onMessage(const platform::window::Message& msg) {
    switch (msg.message) {
    case WM_SYNC_TASK_STARTED: presenter_.startTaskProgress(); break;
    case WM_SYNC_TASK_PROGRESS:
        // wParam carries the position and lParam the item count, the same pair that the direct
        // updateTaskProgress call takes.
        presenter_.updateTaskProgress(static_cast<std::int32_t>(msg.wParam), static_cast<std::uint32_t>(msg.lParam));
        break;
    case WM_SYNC_TASK_FINISHED: presenter_.onTaskFinished(); break;
    default: break;
    }
    return 0;
}

void CItemDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QImage band = ui::qt::loadSkin(ui::qt::SkinKind::Bitmap, background_);
    // Without the skin a flat dark fill stands in, so the row still covers its area.
    if (band.isNull()) {
        p.fillRect(rect(), QColor(50, 50, 50));
        return;
    }
    // The band's two right-most columns (of its design size) are its edge, left out when stretched.
    const QRect source(0, 0, std::max(1, band.width() - 4), band.height());
    p.drawImage(rect(), band, source);
}

// Selecting comes before the base class handles the press, so that handling already finds the row
// selected.
void CItemDlg::mousePressEvent(QMouseEvent* e) {
    selectInList();
    CKavoBaseDlg::mousePressEvent(e);
}

// This takes the same path as the Edit button. Qt delivers the first press of a double click to
// mousePressEvent, so the row has been selected by then.
void CItemDlg::mouseDoubleClickEvent(QMouseEvent* e) {
    presenter_.onButton(IDC_EDIT);
    CKavoBaseDlg::mouseDoubleClickEvent(e);
}

// Just the id is kept; the bitmap is loaded when the row is next painted.
void CItemDlg::setBackground(std::int32_t bitmapId) {
    background_ = bitmapId;
    update();
}

void CItemDlg::setNameColor(std::uint32_t rgb) {
    if (auto* s = itemAs<CBrvStatic>(IDC_NAME)) {
        s->textColor = rgbColor(rgb);
        s->update();
    }
}

void CItemDlg::showFolderIcon(std::int32_t id, const std::u16string& iconName) {
    const QPixmap icon = CIconLoader::iconByName(ui::qt::qs(iconName), metrics().UI_ICON_LARGE);
    if (auto* c = itemAs<CTransparentPicCtrl>(id)) c->SetIcon(icon);
}

void CItemDlg::startProgressTimer() { timer_->start(); }

void CItemDlg::stopProgressTimer() { timer_->stop(); }

void CItemDlg::selectInList() {
    // There is no list while the row is being initialised, and the index is negative when the list
    // does not hold the row. Both cases leave the selection and the focus alone.
    if (!list_) return;
    const std::int32_t index = list_->model().indexOf(this);
    if (index < 0) return;
    list_->selectItem(index);
    list_->setFocus(Qt::MouseFocusReason);
}
