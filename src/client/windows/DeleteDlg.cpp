#include "client/windows/DeleteDlg.h"

#include "client/windows/ConflictIcon.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/QtText.h"
#include "ui/qt/TransparentPicCtrl.h"

using M = DeleteDlgModel;

namespace {

DialogDef makeDefinition() {
    // Header band 0-60, middle 60-205, footer 205-250.
    DialogDef d{138, u"DLG_CONFIRM", 440, 250, KeyRule::Standard, false, {}};
    d.add(M::IDC_DESC, ControlKind::Static, 16, 8, 408, 46, CF_NO_ELLIPSIS);
    d.add(M::IDC_ICON, ControlKind::IconPicture, 20, 76, 32, 32);
    d.add(M::IDC_MAIL, ControlKind::Picture, 16, 72, 40, 40, CF_HIDDEN);
    d.add(M::IDC_TASK, ControlKind::Static, 68, 70, 356, 16);
    d.add(M::IDC_NAME, ControlKind::Static, 68, 90, 356, 16, CF_PATH_ELLIPSIS);
    d.add(M::IDC_LOCATION, ControlKind::Static, 68, 110, 356, 16, CF_PATH_ELLIPSIS);
    d.add(M::IDC_SIZE, ControlKind::Static, 68, 130, 356, 16);
    d.add(M::IDC_DATE, ControlKind::Static, 68, 150, 356, 16);
    d.add(M::IDC_DOFORALL, ControlKind::CheckBox, 16, 178, 408, 18);
    d.add(M::IDC_DELETE, ControlKind::Button, 248, 215, 84, 24, CF_DEFAULT);
    d.add(M::IDC_SKIP, ControlKind::Button, 340, 215, 84, 24);
    return d;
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
    model_.initDialog();
    setWindowTitle(ui::qt::qs(model_.title()));
    if (auto* icon = itemAs<CTransparentPicCtrl>(M::IDC_ICON)) {
        const int size = metrics().UI_ICON_MEDIUM;
        icon->initialize(size);
        icon->SetIcon(conflictIconPixmap(model_.icon(), model_.iconPath(), size));
    }
    return true;
}
