/*
 * Builds the page of port, backup size, restore and schedule settings, and fits its rows to the
 * length of the loaded texts. The template gives the starting positions; once fonts and texts are
 * in place, layoutRows measures the labels and moves the fields after them. The radio buttons have
 * separate labels, so the page itself turns a press on such a label into a command. Commands leave
 * through the base class's notice.
 */
#include "client/windows/OptionOthersDialog.h"

#include <QMouseEvent>

#include "client/core/OptionIds.h"
#include "client/windows/DialogTexts.h"
#include "ui/qt/BrvStatic.h"

using namespace option_dialog;

namespace {

DialogDef makeDefinition() {
    DialogDef d{264, u"DLG_OPTION", 402, 272, KeyRule::Swallow, false, {}};
    d.add(IDC_OTHERS_PORT_LABEL, ControlKind::Static, 12, 14, 60, 18);
    d.add(IDC_OTHERS_PORT, ControlKind::Edit, 82, 12, 60, 22);
    d.add(IDC_OTHERS_SIZE_LABEL, ControlKind::Static, 12, 44, 230, 18);
    d.add(IDC_OTHERS_SIZE, ControlKind::Edit, 252, 42, 80, 22);
    d.add(IDC_OTHERS_KEEP_RESTORE, ControlKind::CheckBox, 12, 74, 380, 18);
    d.add(IDC_OTHERS_SCHEDULE, ControlKind::CheckBox, 12, 106, 380, 18);
    d.add(IDC_OTHERS_START_LABEL, ControlKind::Static, 30, 134, 70, 18);
    d.add(IDC_OTHERS_START_DATE, ControlKind::DateTimePicker, 110, 132, 130, 22);
    // The radio buttons are 18 wide, just the button itself; their texts are separate controls,
    // which lets layoutRows size them and is why mousePressEvent has to handle them.
    d.add(IDC_OTHERS_EVERY_RADIO, ControlKind::RadioButton, 30, 166, 18, 18);
    d.add(IDC_OTHERS_EVERY_LABEL, ControlKind::Static, 50, 166, 50, 18);
    d.add(IDC_OTHERS_TIME, ControlKind::ComboBox, 110, 164, 70, 22);
    d.add(IDC_OTHERS_INTERVAL_LABEL, ControlKind::Static, 190, 166, 40, 18);
    d.add(IDC_OTHERS_INTERVAL, ControlKind::Edit, 240, 164, 40, 22);
    d.add(IDC_OTHERS_DAYS_LABEL, ControlKind::Static, 290, 166, 50, 18);
    d.add(IDC_OTHERS_ONCE_RADIO, ControlKind::RadioButton, 30, 198, 18, 18);
    d.add(IDC_OTHERS_ONCE_LABEL, ControlKind::Static, 50, 198, 200, 18);
    return d;
}

// The rows whose labels take the width of their texts.
const std::vector<std::vector<std::int32_t>>& rows() {
    // Each row runs from left to right, as layoutRows places every item after the one before it.
    // An id listed here must also be in makeDefinition, where its gap is looked up.
    static const std::vector<std::vector<std::int32_t>> r = {
        {IDC_OTHERS_PORT_LABEL, IDC_OTHERS_PORT},
        {IDC_OTHERS_SIZE_LABEL, IDC_OTHERS_SIZE},
        {IDC_OTHERS_START_LABEL, IDC_OTHERS_START_DATE},
        {IDC_OTHERS_EVERY_RADIO, IDC_OTHERS_EVERY_LABEL, IDC_OTHERS_TIME, IDC_OTHERS_INTERVAL_LABEL,
         IDC_OTHERS_INTERVAL, IDC_OTHERS_DAYS_LABEL},
        {IDC_OTHERS_ONCE_RADIO, IDC_OTHERS_ONCE_LABEL},
    };
    return r;
}

} // namespace

const DialogDef& COptionOthersDialog::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

COptionOthersDialog::COptionOthersDialog(QWidget* sheet) : COptionPage(definition(), sheet) {}

HRESULT COptionOthersDialog::loadUIStrings() {
    return loadItemTexts(*this,
                         {
                             {IDC_OTHERS_SIZE_LABEL, u"DLG_OPTION_RESTORE_SIZE", u":"},
                             {IDC_OTHERS_KEEP_RESTORE, u"DLG_OPTION_RESTORE_ENABLE"},
                             {IDC_OTHERS_SCHEDULE, u"DLG_OPTION_SCHEDULE_GUIDE"},
                             {IDC_OTHERS_INTERVAL_LABEL, u"DLG_OPTION_OTHERS_SCHEDULE_STATIC1"},
                             {IDC_OTHERS_DAYS_LABEL, u"DLG_OPTION_OTHERS_SCHEDULE_STATIC2"},
                             {IDC_OTHERS_START_LABEL, u"DLG_OPTION_OTHERS_SCHEDULE_STATIC3", u":"},
                             {IDC_OTHERS_EVERY_LABEL, u"DLG_OPTION_OTHERS_SCHEDULE_STATIC4"},
                             {IDC_OTHERS_ONCE_LABEL, u"DLG_OPTION_OTHERS_SCHEDULE_STATIC5"},
                             {IDC_OTHERS_PORT_LABEL, u"DLG_OPTION_OTHERS_PORT", u":"},
                         },
                         u" (COptionOthersDialog::loadUIStrings)");
}

bool COptionOthersDialog::OnInitDialog() {
    // The order matters: the base class loads the texts, and layoutRows can measure them only when
    // both the light font and the texts are set.
    setLightFont({IDC_OTHERS_KEEP_RESTORE, IDC_OTHERS_INTERVAL_LABEL, IDC_OTHERS_START_LABEL, IDC_OTHERS_INTERVAL});
    limitDigits(IDC_OTHERS_PORT, kPortDigits);
    limitDigits(IDC_OTHERS_SIZE, kSizeDigits);
    limitDigits(IDC_OTHERS_INTERVAL, kIntervalDigits);
    COptionPage::OnInitDialog();
    layoutRows();
    return true;
}

// Walks each row with a running x position. The first item keeps its place, and heights and
// vertical positions stay as they are, so a second run with the same texts gives the same result.
void COptionOthersDialog::layoutRows() {
    for (const std::vector<std::int32_t>& row : rows()) {
        int cursor = item(row.front())->x();
        for (std::size_t i = 0; i < row.size(); ++i) {
            QWidget* w = item(row[i]);
            const ControlDef* def = definition().find(row[i]);
            auto* label = dynamic_cast<CBrvStatic*>(w);
            // A label takes its text's width and 2 to spare; other controls keep their width.
            const int width = label ? label->textWidth() + sx(2) : w->width();
            w->setGeometry(cursor, w->y(), width, w->height());
            if (i + 1 == row.size()) break;
            // After a label the next field starts 10 pixels on; otherwise the template's gap stays.
            const ControlDef* next = definition().find(row[i + 1]);
            // QRect::right() is the last pixel inside, hence the + 1. At 96 dpi a port label at 12
            // with a text 40 wide becomes 42 wide, and the edit starts at 12 + 42 + 10 = 64. After
            // the radio button at 30, which ends at 48, the template's gap to 50 is kept, so its
            // label starts 2 further on.
            cursor = w->geometry().right() + 1 + (label ? sx(10) : sx(next->rect.left - def->rect.right));
        }
    }
}

void COptionOthersDialog::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // The position and the labels' geometry are both in page coordinates. The command carries the
    // label's id, not the radio button's, so the model must accept both.
    for (std::int32_t id : {IDC_OTHERS_EVERY_LABEL, IDC_OTHERS_ONCE_LABEL})
        if (QWidget* w = item(id); w && w->isVisible() && w->geometry().contains(pos)) onCommand(id, BN_CLICKED);
    COptionPage::mousePressEvent(e);
}
