/*
 * Shows the delete question: a fixed layout, the item's facts written by the model, and its icon.
 * The constructor builds the items and binds the mail picture; OnInitDialog() then has the model
 * fill them and adds the title and icon. The buttons and Esc are handled in CConfirmDlg.
 */
#include "client/windows/DeleteDlg.h"

#include "client/windows/ConflictIcon.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/QtText.h"
#include "ui/qt/TransparentPicCtrl.h"

using M = DeleteDlgModel;

namespace {

// The icon and the hidden mail picture share one spot, both centred on 36, 92: 20 + 32 / 2 and 16
// + 40 / 2 across. Skip ends at 340 + 84 = 424, which leaves the same margin of 16 as on the left.
DialogDef makeDefinition() {
    // Header band 0-60, middle 60-205, footer 205-250.
    return DialogDef{138, u"DLG_CONFIRM", 440, 250, KeyRule::Standard, false,
                     {
                         {M::IDC_DESC, ControlKind::Static, UiRect::fromSize(16, 8, 408, 46), CF_NO_ELLIPSIS},
                         {M::IDC_ICON, ControlKind::IconPicture, UiRect::fromSize(20, 76, 32, 32)},
                         {M::IDC_MAIL, ControlKind::Picture, UiRect::fromSize(16, 72, 40, 40), CF_HIDDEN},
                         {M::IDC_TASK, ControlKind::Static, UiRect::fromSize(68, 70, 356, 16)},
                         {M::IDC_NAME, ControlKind::Static, UiRect::fromSize(68, 90, 356, 16), CF_PATH_ELLIPSIS},
                         {M::IDC_LOCATION, ControlKind::Static, UiRect::fromSize(68, 110, 356, 16), CF_PATH_ELLIPSIS},
                         {M::IDC_SIZE, ControlKind::Static, UiRect::fromSize(68, 130, 356, 16)},
                         {M::IDC_DATE, ControlKind::Static, UiRect::fromSize(68, 150, 356, 16)},
                         {M::IDC_DOFORALL, ControlKind::CheckBox, UiRect::fromSize(16, 178, 408, 18)},
                         {M::IDC_DELETE, ControlKind::Button, UiRect::fromSize(248, 215, 84, 24), CF_DEFAULT},
                         {M::IDC_SKIP, ControlKind::Button, UiRect::fromSize(340, 215, 84, 24)},
                     }};
}

} // namespace

const DialogDef& CDeleteDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

CDeleteDlg::CDeleteDlg(QWidget* parent) : CConfirmDlg(definition(), parent) {
    bind<CKavoPicCtrl>(M::IDC_MAIL, 313, true, QStringLiteral("PNG"));
}

bool CDeleteDlg::OnInitDialog() {
    // The model goes first, so that the title, icon source and icon path read below are those it
    // holds after its own set-up.
    model_.initDialog();
    setWindowTitle(ui::qt::qs(model_.title()));
    if (auto* icon = itemAs<CTransparentPicCtrl>(M::IDC_ICON)) {
        const int size = metrics().UI_ICON_MEDIUM;
        icon->initialize(size);
        // The control is given its size before the icon, and the pixmap is made in that same size.
        icon->SetIcon(conflictIconPixmap(model_.icon(), model_.iconPath(), size));
    }
    return true;
}
