/*
 * Builds the page of default actions from a fixed template and fills its controls with texts. The
 * sheet creates the page and calls its initDialog; the base class then loads the texts through the
 * virtual loadUIStrings. Clicks are not handled here: they go through the base class's notice to
 * the sheet, which passes them to the model.
 */
#include "client/windows/OptionDefaultDialog.h"

#include "client/core/OptionIds.h"
#include "client/windows/DialogTexts.h"

using namespace option_dialog;

namespace {

DialogDef makeDefinition() {
    // The left edge shows what depends on what: 12, 30 and 48 for the three levels. Each width
    // makes up for it, so that the controls all end at 392 (12 + 380, 30 + 362, 48 + 344).
    DialogDef d{265, u"DLG_OPTION", 402, 272, KeyRule::Swallow, false, {}};
    d.add(IDC_DEFAULT_USE, ControlKind::CheckBox, 12, 10, 380, 18);
    d.add(IDC_DEFAULT_DELETE, ControlKind::CheckBox, 30, 40, 362, 18);
    d.add(IDC_DEFAULT_DELETE_DESC, ControlKind::Static, 48, 60, 344, 32, CF_NO_ELLIPSIS);
    d.add(IDC_DEFAULT_OVERWRITE, ControlKind::CheckBox, 30, 100, 362, 18);
    d.add(IDC_DEFAULT_OVERWRITE_DESC, ControlKind::Static, 48, 120, 344, 32, CF_NO_ELLIPSIS);
    return d;
}

} // namespace

const DialogDef& COptionDefaultDialog::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

COptionDefaultDialog::COptionDefaultDialog(QWidget* sheet) : COptionPage(definition(), sheet) {}

HRESULT COptionDefaultDialog::loadUIStrings() {
    return loadItemTexts(*this,
                         {
                             {IDC_DEFAULT_USE, u"DLG_OPTION_CHECKDEFAULT"},
                             {IDC_DEFAULT_DELETE, u"DLG_OPTION_CHECKDELETE"},
                             {IDC_DEFAULT_DELETE_DESC, u"DLG_OPTION_DELETEDESC"},
                             {IDC_DEFAULT_OVERWRITE, u"DLG_OPTION_CHECKOVERWRITE"},
                             {IDC_DEFAULT_OVERWRITE_DESC, u"DLG_OPTION_OVERWRITEDESC"},
                         },
                         u" (COptionDefaultDialog::loadUIStrings)");
}

bool COptionDefaultDialog::OnInitDialog() {
    setLightFont({IDC_DEFAULT_DELETE_DESC, IDC_DEFAULT_OVERWRITE_DESC});
    return COptionPage::OnInitDialog();
}
