/*
 * Builds the page of mail filters, by subject, sender and date, from a fixed template and gives
 * its check boxes and hint their texts. The edits and date pickers get no text here. The page
 * holds no filter logic: clicks, and the loss of focus in the subject and sender edits, reach the
 * model through the notice that the sheet sets.
 */
#include "client/windows/OptionEmailDialog.h"

#include "client/core/OptionIds.h"
#include "client/windows/DialogTexts.h"

using namespace option_dialog;

namespace {

DialogDef makeDefinition() {
    DialogDef d{238, u"DLG_OPTION", 402, 272, KeyRule::Swallow, false, {}};
    d.add(IDC_MAIL_SUBJECT_FILTER, ControlKind::CheckBox, 12, 10, 380, 18);
    d.add(IDC_MAIL_SUBJECT, ControlKind::Edit, 30, 32, 362, 22);
    d.add(IDC_MAIL_SENDER_FILTER, ControlKind::CheckBox, 12, 66, 380, 18);
    d.add(IDC_MAIL_SENDERS, ControlKind::Edit, 30, 88, 362, 22);
    d.add(IDC_MAIL_SENDER_HINT, ControlKind::Static, 30, 114, 362, 16, CF_NO_ELLIPSIS);
    d.add(IDC_MAIL_DATE_FILTER, ControlKind::CheckBox, 12, 150, 380, 18);
    // In each date row the picker starts 2 higher than its check box because it is 4 taller, so
    // their middles meet: 176 + 9 = 174 + 11 = 185.
    d.add(IDC_MAIL_FROM, ControlKind::CheckBox, 30, 176, 80, 18);
    d.add(IDC_MAIL_FROM_DATE, ControlKind::DateTimePicker, 116, 174, 130, 22);
    d.add(IDC_MAIL_TO, ControlKind::CheckBox, 30, 204, 80, 18);
    d.add(IDC_MAIL_TO_DATE, ControlKind::DateTimePicker, 116, 202, 130, 22);
    return d;
}

} // namespace

const DialogDef& COptionEmailDialog::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

COptionEmailDialog::COptionEmailDialog(QWidget* sheet) : COptionPage(definition(), sheet) {}

HRESULT COptionEmailDialog::loadUIStrings() {
    return loadItemTexts(*this,
                         {
                             {IDC_MAIL_SUBJECT_FILTER, u"DLG_OPTION_TITLE_FILTER"},
                             {IDC_MAIL_SENDER_FILTER, u"DLG_OPTION_SENDER_FILTER"},
                             {IDC_MAIL_SENDER_HINT, u"DLG_OPTION_SENDER_GUIDE"},
                             {IDC_MAIL_DATE_FILTER, u"DLG_OPTION_EMAIL_DATE_FILTER"},
                             {IDC_MAIL_FROM, u"DLG_OPTION_DATEFROM"},
                             {IDC_MAIL_TO, u"DLG_OPTION_DATETO"},
                         },
                         u" (COptionEmailDialog::loadUIStrings)");
}

bool COptionEmailDialog::OnInitDialog() {
    // The fonts are set before the base class loads the texts through loadUIStrings.
    setLightFont({IDC_MAIL_SUBJECT, IDC_MAIL_SENDERS, IDC_MAIL_SENDER_HINT});
    return COptionPage::OnInitDialog();
}
