/*
 * Builds the page of file filters, by name pattern, attribute and date, from a fixed template and
 * loads the texts of its check boxes and hint. The sheet shows it on the first tab unless the data
 * type calls for the mail page. Clicks, and the loss of focus in the pattern edit, go through the
 * base class's notice to the file page's model.
 */
#include "client/windows/OptionFileDialog.h"

#include "client/core/OptionIds.h"
#include "client/windows/DialogTexts.h"

using namespace option_dialog;

namespace {

DialogDef makeDefinition() {
    DialogDef d{263, u"DLG_OPTION", 402, 272, KeyRule::Swallow, false, {}};
    d.add(IDC_FILE_NAME_FILTER, ControlKind::CheckBox, 12, 10, 380, 18);
    d.add(IDC_FILE_PATTERNS, ControlKind::Edit, 30, 32, 362, 22);
    d.add(IDC_FILE_PATTERN_HINT, ControlKind::Static, 30, 58, 362, 32, CF_NO_ELLIPSIS);
    d.add(IDC_FILE_ATTRIB_FILTER, ControlKind::CheckBox, 12, 96, 380, 18);
    // The three attribute boxes stand 116 apart, 110 of width and a gap of 6: 30, 146, 262. The
    // last ends at 372, within the right margin at 392.
    d.add(IDC_FILE_READONLY, ControlKind::CheckBox, 30, 120, 110, 18);
    d.add(IDC_FILE_SYSTEM, ControlKind::CheckBox, 146, 120, 110, 18);
    d.add(IDC_FILE_HIDDEN, ControlKind::CheckBox, 262, 120, 110, 18);
    d.add(IDC_FILE_DATE_FILTER, ControlKind::CheckBox, 12, 150, 380, 18);
    // The date rows have the same positions as those of the mail page, so a change here is best
    // made there too.
    d.add(IDC_FILE_FROM, ControlKind::CheckBox, 30, 176, 80, 18);
    d.add(IDC_FILE_FROM_DATE, ControlKind::DateTimePicker, 116, 174, 130, 22);
    d.add(IDC_FILE_TO, ControlKind::CheckBox, 30, 204, 80, 18);
    d.add(IDC_FILE_TO_DATE, ControlKind::DateTimePicker, 116, 202, 130, 22);
    return d;
}

} // namespace

const DialogDef& COptionFileDialog::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

COptionFileDialog::COptionFileDialog(QWidget* sheet) : COptionPage(definition(), sheet) {}

HRESULT COptionFileDialog::loadUIStrings() {
    return loadItemTexts(*this,
                         {
                             {IDC_FILE_NAME_FILTER, u"DLG_OPTION_NAMEFILTER"},
                             {IDC_FILE_PATTERN_HINT, u"DLG_OPTION_NAMEDESC"},
                             {IDC_FILE_ATTRIB_FILTER, u"DLG_OPTION_ATTRIBFILTER"},
                             {IDC_FILE_READONLY, u"DLG_OPTION_ATTRIB1"},
                             {IDC_FILE_SYSTEM, u"DLG_OPTION_ATTRIB2"},
                             {IDC_FILE_HIDDEN, u"DLG_OPTION_ATTRIB3"},
                             {IDC_FILE_DATE_FILTER, u"DLG_OPTION_DATEFILTER"},
                             {IDC_FILE_FROM, u"DLG_OPTION_DATEFROM"},
                             {IDC_FILE_TO, u"DLG_OPTION_DATETO"},
                         },
                         u" (COptionFileDialog::loadUIStrings)");
}

bool COptionFileDialog::OnInitDialog() {
    setLightFont({IDC_FILE_PATTERNS, IDC_FILE_PATTERN_HINT});
    return COptionPage::OnInitDialog();
}
