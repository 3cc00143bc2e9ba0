/*
 * Puts four pages over one tab control and connects them with the options model. The pages are
 * children of the sheet; tab 0 stands for either the file or the mail page, depending on the
 * model's data type. Controls report to their page, the page calls the notice set here, and the
 * notice calls the page's model. Tab changes from the mouse, the keyboard or code all end in
 * showTab. The model is built last, as it takes references to the pages, and is released first.
 */
#include "client/windows/OptionDialog.h"

#include <QPainter>
#include <QShortcut>

#include "client/core/OptionIds.h"
#include "client/windows/DialogTexts.h"
#include "client/windows/OptionDefaultDialog.h"
#include "client/windows/OptionEmailDialog.h"
#include "client/windows/OptionFileDialog.h"
#include "client/windows/OptionOthersDialog.h"
#include "client/windows/OptionTabCtrl.h"
#include "common/log/DebugLog.h"
#include "ui/qt/Colors.h"
#include "ui/qt/QtText.h"

using namespace option_dialog;
using ui::qt::qs;

namespace {

constexpr int kFooterTop = 316;
// The tabs end at 8 + 300 = 308, which leaves 8 above the footer at 316.
const UiRect kTabs = UiRect::fromSize(8, 8, 404, 300);

DialogDef makeDefinition() {
    DialogDef d{136, u"DLG_OPTION", 420, kFooterTop + 24, KeyRule::Swallow, true, {}};
    d.add(IDC_TABS, ControlKind::Custom, kTabs, CF_NO_TABSTOP);
    d.add(IDC_FOOTER_FILLER, ControlKind::FooterButton, 0, kFooterTop, 286, 24, CF_DISABLED | CF_NO_TABSTOP);
    d.add(IDC_OK, ControlKind::FooterButton, 286, kFooterTop, 67, 24);
    d.add(IDC_CANCEL, ControlKind::FooterButton, 353, kFooterTop, 67, 24);
    return d;
}

} // namespace

const DialogDef& COptionDialog::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

COptionDialog::COptionDialog(QWidget* parent, OptionsModel::Environment environment)
    : CKavoBaseDlg(definition(), parent) {
    bind<COptionTabCtrl>(IDC_TABS);
    // Made after the tab control, so that they lie over its display area.
    filePage_ = new COptionFileDialog(this);
    mailPage_ = new COptionEmailDialog(this);
    defaultPage_ = new COptionDefaultDialog(this);
    othersPage_ = new COptionOthersDialog(this);
    model_ = std::make_unique<OptionsModel>(*this, *filePage_, *mailPage_, *defaultPage_, *othersPage_,
                                            getWindowHandle(), std::move(environment));
    // Qt may report Shift+Tab as Backtab or as Tab with Shift, so both forms are registered for
    // going back.
    for (QKeySequence keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)}) {
        const bool back = keys[0].keyboardModifiers() & Qt::ShiftModifier;
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, back] {
            const int count = 3;
            // Going back adds count - 1 instead of subtracting 1, so the value never falls below
            // zero from a valid tab: from 0, (0 + 2) % 3 = 2. Going forward from 2, (2 + 1) % 3 =
            // 0.
            showTab((tabs()->currentIndex() + (back ? count - 1 : 1)) % count);
        });
    }
}

COptionDialog::~COptionDialog() {
    // The model refers to the pages, which Qt deletes with the sheet.
    model_.reset();
}

COptionTabCtrl* COptionDialog::tabs() const { return itemAs<COptionTabCtrl>(IDC_TABS); }

// Asks the model for the data type on each call, so the answer for tab 0 follows the options set
// last. The result is null for a tab outside 0 to 2.
COptionPage* COptionDialog::page(int tab) const {
    switch (tab) {
    case 0: return model_->dataType() == 2 ? static_cast<COptionPage*>(mailPage_) : filePage_;
    case 1: return defaultPage_;
    case 2: return othersPage_;
    default: return nullptr;
    }
}

void COptionDialog::showTab(int tab) {
    tabs()->setCurrentIndex(tab);
    // The index is read back from the control, which ignores one out of range; the page of the
    // current tab then stays. A real change has already come here once through currentChanged, and
    // that inner call ended because the index was by then the same. Setting the visibility again
    // does no harm.
    for (COptionPage* p : std::initializer_list<COptionPage*>{filePage_, mailPage_, defaultPage_, othersPage_})
        p->setVisible(p == page(tabs()->currentIndex()));
}

HRESULT COptionDialog::loadUIStrings() {
    std::u16string tab1, tab2;
    RETURN_IF_FAILED(u" (COptionDialog::loadUIStrings)",
                     loadItemTexts(*this,
                                   {{0, u"DLG_OPTION_TITLE"}, {IDC_OK, u"DLG_OPTION_BUTTON1"}, {IDC_CANCEL, u"DLG_OPTION_BUTTON2"}},
                                   u" (COptionDialog::loadUIStrings)"));
    RETURN_IF_FAILED(u" (COptionDialog::loadUIStrings)", getUIString(u"DLG_OPTION_TAB1", tab1));
    RETURN_IF_FAILED(u" (COptionDialog::loadUIStrings)", getUIString(u"DLG_OPTION_TAB2", tab2));
    // The first tab repeats the window title, so the title must be loaded before this line.
    tabs()->setTabs({windowTitle(), qs(tab1), qs(tab2)});
    return S_OK;
}

bool COptionDialog::OnInitDialog() {
    if (FAILED(loadUIStrings())) return true;
    placeFooter({}, {IDC_CANCEL, IDC_OK}, IDC_FOOTER_FILLER);

    // The pages fill the tab control's display area, from 2 pixels below the tab row.
    const QRect area = tabs()->geometry();
    // Relative to the tab control, a page starts at (1, 24 + 2) at 96 dpi. Its 402 by 272 then lie
    // inside the frame of the 404 by 300 control.
    const int top = area.top() + tabs()->rowHeight() + sy(2);
    for (COptionPage* p : std::initializer_list<COptionPage*>{filePage_, mailPage_, defaultPage_, othersPage_}) {
        p->initDialog();
        p->move(area.left() + sx(1), top);
        p->raise();
    }
    model_->initUI();
    // The notices are set after initUI, so whatever the pages report while the model fills them is
    // dropped by COptionPage::onCommand. The file and mail models are pointers that may be null,
    // and a page without its model gets no notice.
    if (OptionFilePageModel* m = model_->filePage())
        filePage_->setNotice([m](std::int32_t id, int code) {
            if (code == BN_CLICKED) m->onCommand(id);
            else if (code == EN_KILLFOCUS && id == IDC_FILE_PATTERNS) m->onPatternsKillFocus();
        });
    if (OptionEmailPageModel* m = model_->mailPage())
        mailPage_->setNotice([m](std::int32_t id, int code) {
            if (code == BN_CLICKED) m->onCommand(id);
            else if (code == EN_KILLFOCUS && (id == IDC_MAIL_SUBJECT || id == IDC_MAIL_SENDERS)) m->onEditKillFocus();
        });
    OptionDefaultPageModel& defaults = model_->defaultPage();
    defaultPage_->setNotice([&defaults](std::int32_t id, int code) {
        if (code == BN_CLICKED) defaults.onCommand(id);
    });
    OptionOthersPageModel& others = model_->othersPage();
    othersPage_->setNotice([&others](std::int32_t id, int code) {
        if (code == BN_CLICKED) others.onCommand(id);
    });
    connect(tabs(), &COptionTabCtrl::currentChanged, this, [this](int tab) { showTab(tab); });
    // Needed even if tab 0 is already current: no signal comes then, but showTab still hides the
    // other pages.
    showTab(0);
    return true;
}

void COptionDialog::onCommand(std::int32_t id, int) {
    if (id == IDC_OK) model_->onOK();
    else if (id == IDC_CANCEL) model_->onCancel();
}

void COptionDialog::OnCancel() { model_->onCancel(); }

void COptionDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::qt::kDarkBackground);
}
