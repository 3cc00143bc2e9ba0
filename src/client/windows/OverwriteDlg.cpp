/*
 * Sets up the overwrite question's window: a control template built once, then the icons and
 * title, which the window draws from what its model supplies. OnInitDialog reads icon and title
 * from model_, which the base class holds, and then lets model_.initDialog() do the rest. Command
 * handling stays with the base class and the model.
 */
#include "client/windows/OverwriteDlg.h"

#include "client/windows/ConflictIcon.h"
#include "ui/qt/QtText.h"
#include "ui/qt/TransparentPicCtrl.h"

using M = OverwriteDlgModel;

namespace {

// The target block repeats the source block 84 units lower (icon 96 and 180, name 92 and 176, date
// 146 and 230), so moving a row in one block means moving its twin too.
DialogDef makeDefinition() {
    // Header band 0-60, middle 60-285, footer 285-330.
    return DialogDef{137, u"DLG_CONFIRM", 470, 330, KeyRule::Standard, false,
                     {
                         {M::IDC_DESC, ControlKind::Static, UiRect::fromSize(16, 8, 438, 46), CF_NO_ELLIPSIS},
                         {M::IDC_TASK, ControlKind::Static, UiRect::fromSize(16, 68, 438, 16)},
                         {M::IDC_SOURCE_ICON, ControlKind::IconPicture, UiRect::fromSize(20, 96, 32, 32)},
                         {M::IDC_SOURCE_NAME, ControlKind::Static, UiRect::fromSize(64, 92, 390, 16), CF_PATH_ELLIPSIS},
                         {M::IDC_SOURCE_LOCATION, ControlKind::Static, UiRect::fromSize(64, 110, 390, 16), CF_PATH_ELLIPSIS},
                         {M::IDC_SOURCE_SIZE, ControlKind::Static, UiRect::fromSize(64, 128, 390, 16)},
                         {M::IDC_SOURCE_DATE, ControlKind::Static, UiRect::fromSize(64, 146, 390, 16)},
                         {M::IDC_TARGET_ICON, ControlKind::IconPicture, UiRect::fromSize(20, 180, 32, 32)},
                         {M::IDC_TARGET_NAME, ControlKind::Static, UiRect::fromSize(64, 176, 390, 16), CF_PATH_ELLIPSIS},
                         {M::IDC_TARGET_LOCATION, ControlKind::Static, UiRect::fromSize(64, 194, 390, 16), CF_PATH_ELLIPSIS},
                         {M::IDC_TARGET_SIZE, ControlKind::Static, UiRect::fromSize(64, 212, 390, 16)},
                         {M::IDC_TARGET_DATE, ControlKind::Static, UiRect::fromSize(64, 230, 390, 16)},
                         {M::IDC_DOFORALL, ControlKind::CheckBox, UiRect::fromSize(16, 258, 438, 18)},
                         {M::IDC_OVERWRITE, ControlKind::Button, UiRect::fromSize(278, 295, 84, 24), CF_DEFAULT},
                         {M::IDC_SKIP, ControlKind::Button, UiRect::fromSize(370, 295, 84, 24)},
                     }};
}

} // namespace

const DialogDef& COverwriteDlg::definition() {
    // Built on the first call and kept for the life of the process, because the constructor hands
    // the base class a reference to it.
    static const DialogDef def = makeDefinition();
    return def;
}

COverwriteDlg::COverwriteDlg(QWidget* parent) : CConfirmDlg(definition(), parent) {}

bool COverwriteDlg::OnInitDialog() {
    const int size = metrics().UI_ICON_MEDIUM;
    const QPixmap icon = conflictIconPixmap(model_.icon(), model_.iconPath(), size);
    // Both pictures show the same pixmap, so it is made once before the loop. A control that
    // itemAs does not find is skipped.
    for (std::int32_t id : {M::IDC_SOURCE_ICON, M::IDC_TARGET_ICON}) {
        if (auto* control = itemAs<CTransparentPicCtrl>(id)) {
            control->initialize(size);
            control->SetIcon(icon);
        }
    }
    setWindowTitle(ui::qt::qs(model_.title()));
    model_.initDialog();
    return true;
}
