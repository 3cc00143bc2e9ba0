/*
 * Runs the restore window around model_, which handles clicks, commands and messages and carries
 * out the restore. OnInitDialog picks the fonts, lets the model fill the window and then measures
 * the result, since the fact rows depend on their texts. The Detail command comes back from the
 * model through the opener set in the constructor and shows a CSaveDialog on top, modally. The
 * destructor stops the run before the window goes.
 */
#include "client/windows/RestoreDialog.h"

#include "client/windows/RunWindowLook.h"
#include "engine/uistrings/IniFileMgr.h"
#include "engine/uistrings/StringTable.h"
#include "ui/core/PowerEvents.h"
#include "ui/qt/KavoCtrlStatic.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/MyProgressCtrl.h"
#include "ui/qt/QtText.h"

using M = RestoreDlgModel;

namespace {

// The right edge of the fact values, equal to the list's (16 + 628). The template and placeFacts
// both use it, so the values keep this edge when their left side moves.
constexpr int kFactsRight = 644;

DialogDef makeDefinition() {
    DialogDef d{239, u"DLG_RESTORE", 660, 440, KeyRule::Standard, true, {}};
    d.add(M::IDC_GUIDE, ControlKind::Static, 16, 4, 628, 62, CF_NO_ELLIPSIS);
    // Rows follow at 76, 96, 116 and so on. Five fit above the list at 180: the fifth starts at
    // 156 and ends at 172. A longer kFacts would need the list moved down.
    int y = 76;
    for (const auto& [label, value] : M::kFacts) {
        // The value's place follows its label's text once the texts are known.
        d.add(label, ControlKind::Static, 16, y, 150, 16);
        d.add(value, ControlKind::Static, UiRect{170, y, kFactsRight, y + 16}, CF_PATH_ELLIPSIS);
        y += 20;
    }
    d.add(M::IDC_LIST, ControlKind::ListCtrl, 16, 180, 628, 170);
    d.add(M::IDC_STATUS, ControlKind::Static, 16, 356, 628, 32, CF_NO_ELLIPSIS | CF_HIDDEN);
    d.add(M::IDC_PROGRESS, ControlKind::Progress, 16, 394, 628, 12, CF_HIDDEN);
    d.add(M::IDC_DETAIL, ControlKind::FooterButton, 0, 416, 67, 24, CF_DISABLED);
    d.add(M::IDC_FOOTER_MIDDLE, ControlKind::FooterButton, 67, 416, 526, 24, CF_DISABLED | CF_NO_TABSTOP);
    d.add(M::IDC_RESTORE, ControlKind::FooterButton, 593, 416, 67, 24, CF_DISABLED);
    return d;
}

} // namespace

const DialogDef& CRestoreDialog::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

CRestoreDialog::CRestoreDialog(QWidget* parent, RestoreDlgModel::PointLoader loader, CSaveDialog::FolderChooser chooser)
    : CKavoBaseDlg(definition(), parent), chooser_(std::move(chooser)), model_(*this, std::move(loader)) {
    model_.setWindow(getWindowHandle());
    model_.setDetailOpener([this](std::int64_t time, const RestorePointList& points) { openDetail(time, points); });
}

CRestoreDialog::~CRestoreDialog() {
    // Done before the members are destroyed, as the model holds a reference to this dialog; the
    // window handle is also still valid for unsubscribing.
    model_.stopRun();
    if (IPowerEvents* events = powerEvents()) events->unsubscribe(getWindowHandle());
}

CKavoListCtrl* CRestoreDialog::pointList() const { return itemAs<CKavoListCtrl>(M::IDC_LIST); }

HRESULT CRestoreDialog::loadUIStrings() {
    const HRESULT hr = model_.loadUIStrings();
    setWindowTitle(ui::qt::qs(model_.title()));
    return hr;
}

bool CRestoreDialog::OnInitDialog() {
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    const std::u16string uiFile = loadStringResource(IDS_UISTRING_FILE, ini->language()).value_or(u"");
    QFont guide;
    // The guide's font depends on the language's string file and the vertical DPI; without such a
    // resource the choice is made with an empty name.
    switch (M::guideFont(uiFile, dpiState().dpiY)) {
    case M::GuideFont::LargeBold: guide = runWindowFont(metrics().UI_FONT_LARGE, 700); break;
    case M::GuideFont::MediumBold: guide = runWindowFont(metrics().UI_FONT_MEDIUM, 700); break;
    case M::GuideFont::Light: guide = runWindowFont(metrics().UI_FONT_NORMAL, 300); break;
    }
    item(M::IDC_GUIDE)->setFont(guide);
    const QFont light = runWindowFont(metrics().UI_FONT_NORMAL, 300);
    for (const auto& [label, value] : M::kFacts) {
        item(label)->setFont(light);
        item(value)->setFont(light);
    }
    item(M::IDC_STATUS)->setFont(light);
    itemAs<CMyProgressCtrl>(M::IDC_PROGRESS)->initialize();
    CKavoListCtrl* list = pointList();
    connect(list, &CKavoListCtrl::cellClicked, this, [this](int row, int) { model_.onListClick(row); });
    if (IPowerEvents* events = powerEvents()) events->subscribe(getWindowHandle());
    model_.initDialog(*list);
    setWindowTitle(ui::qt::qs(model_.title()));
    // Has to follow initDialog and the font changes, because it measures the labels as they will
    // be shown.
    placeFacts();
    placeFooter({M::IDC_DETAIL}, {M::IDC_RESTORE}, M::IDC_FOOTER_MIDDLE);
    return true;
}

void CRestoreDialog::placeFacts() {
    for (const auto& [labelId, valueId] : M::kFacts) {
        auto* label = itemAs<CKavoCtrlStatic>(labelId);
        QWidget* value = item(valueId);
        const int textWidth = label->getTextWidth();
        label->resize(textWidth, label->height());
        const int left = M::valueLeft(label->x(), textWidth, dpiState().dpiX);
        // The value runs from its label to the fixed right edge. With a very long label the width
        // stops at 0: at a scale of 1, a left of 650 would otherwise give 644 - 650 = -6.
        value->setGeometry(left, value->y(), std::max(0, sx(kFactsRight) - left), value->height());
    }
}

void CRestoreDialog::openDetail(std::int64_t pointTime, const RestorePointList& points) {
    // The extract window needs the engine by reference, so without one nothing opens.
    if (!model_.engine()) return;
    CSaveDialog detail(this, chooser_);
    detail.setRestoreInfo(pointTime, points, model_.task(), *model_.engine());
    // Points to a local object, valid while exec() runs; it is reset before detail is destroyed so
    // that detailWindow() never returns a dead window.
    detail_ = &detail;
    detail.exec();
    detail_ = nullptr;
}

void CRestoreDialog::onCommand(std::int32_t id, int) { model_.onCommand(id); }

std::intptr_t CRestoreDialog::onMessage(const platform::window::Message& msg) {
    model_.onMessage(msg);
    return 0;
}

// Passes its own dark shade, where the preview window uses paintRunWindow's default.
void CRestoreDialog::paintEvent(QPaintEvent*) { paintRunWindow(*this, QColor(20, 20, 20)); }
