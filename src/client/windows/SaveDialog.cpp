/*
 * Puts a window around SaveDlgModel: the dialog lays out the controls and passes list clicks,
 * commands and messages to the model, which decides what they do. The model gets the dialog, a
 * folder chooser and an icon context when it is built. OnInitDialog readies the fonts, the
 * progress bar and the list before the model's initDialog receives that list. The destructor stops
 * the model's run before the members go.
 */
#include "client/windows/SaveDialog.h"

#include "ui/qt/FolderChooser.h"
#include "client/windows/RunWindowLook.h"
#include "ui/core/PowerEvents.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/MyProgressCtrl.h"
#include "ui/qt/QtText.h"

using M = SaveDlgModel;

namespace {

DialogDef makeDefinition() {
    // The three footer buttons tile the last row of the 720 by 460 layout: 520 + 67 + 133 = 720
    // across, and 436 + 24 = 460 down.
    return DialogDef{262, u"DLG_SAVE", 720, 460, KeyRule::Swallow, true,
                     {
                         {M::IDC_GUIDE, ControlKind::Static, UiRect::fromSize(16, 8, 688, 54), CF_NO_ELLIPSIS},
                         {M::IDC_LIST, ControlKind::ListCtrl, UiRect::fromSize(12, 76, 696, 300)},
                         {M::IDC_STATUS, ControlKind::Static, UiRect::fromSize(16, 384, 688, 30), CF_NO_ELLIPSIS | CF_HIDDEN},
                         {M::IDC_PROGRESS, ControlKind::Progress, UiRect::fromSize(16, 420, 688, 12)},
                         {M::IDC_FOOTER_MIDDLE, ControlKind::FooterButton, UiRect::fromSize(0, 436, 520, 24), CF_DISABLED | CF_NO_TABSTOP},
                         {M::IDC_STOP, ControlKind::FooterButton, UiRect::fromSize(520, 436, 67, 24), CF_DISABLED},
                         {M::IDC_EXTRACT, ControlKind::FooterButton, UiRect::fromSize(587, 436, 133, 24)},
                     }};
}

} // namespace

const DialogDef& CSaveDialog::definition() {
    // Built on the first call and kept, so the base class can be given a reference to it before
    // the dialog's own members exist.
    static const DialogDef def = makeDefinition();
    return def;
}

// Members are built in the header's order, so context_ and chooser_ are ready before model_ and
// outlive it. An empty chooser is replaced by chooseLocalFolder.
CSaveDialog::CSaveDialog(QWidget* parent, FolderChooser chooser)
    : CKavoBaseDlg(definition(), parent), context_(dataio::icons::FolderIconContext::fromSystem()),
      chooser_(chooser ? std::move(chooser)
                       : FolderChooser([](QWidget* owner, const std::u16string& title) { return chooseLocalFolder(owner, title); })),
      model_(*this, [this](const std::u16string& title) { return chooser_(this, title); }, context_) {
    model_.setWindow(getWindowHandle());
}

CSaveDialog::~CSaveDialog() {
    // Runs first, while the members and the base window still exist.
    model_.stopRun();
    if (IPowerEvents* events = powerEvents()) events->unsubscribe(getWindowHandle());
}

CKavoListCtrl* CSaveDialog::itemList() const { return itemAs<CKavoListCtrl>(M::IDC_LIST); }

HRESULT CSaveDialog::loadUIStrings() {
    const HRESULT hr = model_.loadUIStrings();
    setWindowTitle(ui::qt::qs(model_.title()));
    return hr;
}

bool CSaveDialog::OnInitDialog() {
    item(M::IDC_GUIDE)->setFont(runWindowFont(metrics().UI_FONT_LARGE, 700));
    item(M::IDC_STATUS)->setFont(runWindowFont(metrics().UI_FONT_NORMAL, 300));
    itemAs<CMyProgressCtrl>(M::IDC_PROGRESS)->initialize();
    CKavoListCtrl* list = itemList();
    // Rows are ticked, never selected.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // The name and the location may show shortened; times, sizes and operations show whole.
    for (int column : {2, 5}) list->setColumnMayShorten(column);
    connect(list, &CKavoListCtrl::cellClicked, this, [this](int row, int column) { model_.onListClick(row, column); });
    // powerEvents() may give null, so it is tested here and again in the destructor, which undoes
    // this subscription.
    if (IPowerEvents* events = powerEvents()) events->subscribe(getWindowHandle());
    model_.initDialog(*list);
    // Read again after initDialog, so that a title changed there shows.
    setWindowTitle(ui::qt::qs(model_.title()));
    placeFooter({}, {M::IDC_EXTRACT, M::IDC_STOP}, M::IDC_FOOTER_MIDDLE);
    return true;
}

void CSaveDialog::onCommand(std::int32_t id, int) { model_.onCommand(id); }

std::intptr_t CSaveDialog::onMessage(const platform::window::Message& msg) {
    model_.onMessage(msg);
    return 0;
}

// The valid colour makes paintRunWindow fill a plain band instead of drawing the bitmap.
void CSaveDialog::paintEvent(QPaintEvent*) { paintRunWindow(*this, QColor(20, 20, 20)); }
