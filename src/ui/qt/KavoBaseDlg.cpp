/*
 * Builds a dialog from its template table and carries values and events between its Qt widgets and
 * code that knows controls only by number. Subclasses bind their special controls first;
 * initDialog, run by the first show at the latest, makes the others, adds the header, places
 * everything and then calls OnInitDialog. Both kinds of control pass through adopt, which records
 * them in items_ and routes their Qt signals to onCommand. The IDialogItems methods look the
 * number up in items_ again, so a number without a control is ignored or yields a neutral value.
 */
#include "ui/qt/KavoBaseDlg.h"

#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include "common/log/DebugLog.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"
#include "platform/window/Window.h"
#include "ui/bridge/OwnerWindows.h"
#include "ui/core/KeyTable.h"
#include "ui/qt/DlgListBox.h"
#include "ui/qt/FooterBar.h"
#include "ui/qt/FooterButton.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Header.h"
#include "ui/qt/HelpViewer.h"
#include "ui/qt/IDialogControl.h"
#include "ui/qt/KavoCtrlButton.h"
#include "ui/qt/KavoCtrlButton2.h"
#include "ui/qt/KavoCtrlCheckBox.h"
#include "ui/qt/KavoCtrlComboBox.h"
#include "ui/qt/KavoCtrlDateTimePicker.h"
#include "ui/qt/KavoCtrlEdit.h"
#include "ui/qt/KavoCtrlRadioButton.h"
#include "ui/qt/KavoCtrlStatic.h"
#include "ui/qt/KavoListCtrl.h"
#include "ui/qt/MapRequest.h"
#include "ui/qt/MyProgressCtrl.h"
#include "ui/qt/QtText.h"
#include "ui/qt/TransparentPicCtrl.h"
#include "ui/qt/WindowMenuKeys.h"

namespace pw = platform::window;
using namespace ui::qt;

namespace {

// The static lives inside the function so that it is constructed at first use, however early that
// comes; the reference lets setHelpSpawner replace it.
CKavoBaseDlg::HelpSpawner& helpSpawner() {
    static CKavoBaseDlg::HelpSpawner spawner = ui::qt::startHelpViewer;
    return spawner;
}

// A cross-cast, since IDialogControl is no QWidget. It gives null for a null widget and for plain
// Qt widgets such as the QTreeWidget, and the item methods below rely on both.
IDialogControl* control(QWidget* w) { return dynamic_cast<IDialogControl*>(w); }

// Refreshes the process-wide state, then returns it by value: the dialog scales with its own copy,
// which later changes to the process state do not reach.
_DPI_STATE processCopy() {
    readDpi(processDpiState());
    return processDpiState();
}

} // namespace

// An empty function restores the default, so the stored spawner can be called without a test.
void CKavoBaseDlg::setHelpSpawner(HelpSpawner spawner) { helpSpawner() = spawner ? std::move(spawner) : ui::qt::startHelpViewer; }

// metrics_ is computed from dpi_, so dpi_ must stay declared before it in the class: members are
// initialised in declaration order, whatever the order written here.
CKavoBaseDlg::CKavoBaseDlg(const DialogDef& def, QWidget* parent)
    : QDialog(parent), def_(def), dpi_(processCopy()), metrics_(computeUiMetrics(dpi_)), strings_(std::u16string(def.section)) {
    setFont(dialogFont(dpi_));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The handler captures `this` and calls the virtual onMessage, so a subclass's override
    // receives the messages. The handle must not outlive the dialog; the destructor destroys it.
    handle_ = pw::createWindow([this](const pw::Message& msg) { return onMessage(msg); });
    ui::bridge::registerOwnerWidget(handle_, this);
}

// The reverse of the constructor: the link from handle to widget goes while the handle still
// exists, then the handle itself.
CKavoBaseDlg::~CKavoBaseDlg() {
    ui::bridge::unregisterOwnerWidget(handle_);
    pw::destroyWindow(handle_);
}

// Records a widget under its number and connects the one signal that fits its type. A second
// widget for the same number takes over the first one's slot in items_, so each number occurs
// there once.
void CKavoBaseDlg::adopt(std::int32_t id, QWidget* widget) {
    auto bound = std::find_if(items_.begin(), items_.end(), [id](const auto& entry) { return entry.first == id; });
    if (bound != items_.end()) {
        delete bound->second;  // bound twice: the later class wins
        bound->second = widget;
    } else {
        items_.emplace_back(id, widget);
    }
    widget->setObjectName(QStringLiteral("ctl%1").arg(id));
    if (IDialogControl* c = control(widget)) c->setDpiState(&dpi_);
    // clicked, activated and textEdited come from the user (or from click()), not from setChecked,
    // setCurrentIndex or setText, so filling a dialog from code raises no such notice.
    // dateTimeChanged differs: setting a new time from code reaches onCommand as well.
    if (auto* button = dynamic_cast<QAbstractButton*>(widget))
        connect(button, &QAbstractButton::clicked, this, [this, id] { onCommand(id, BN_CLICKED); });
    else if (auto* combo = dynamic_cast<QComboBox*>(widget))
        connect(combo, &QComboBox::activated, this, [this, id] { onCommand(id, CBN_SELCHANGE); });
    else if (auto* edit = dynamic_cast<QLineEdit*>(widget)) {
        connect(edit, &QLineEdit::textEdited, this, [this, id] { onCommand(id, EN_CHANGE); });
        // Losing the focus has no signal that carries its reason; eventFilter reads the reason and
        // sends EN_KILLFOCUS.
        edit->installEventFilter(this);
    }
    else if (auto* picker = dynamic_cast<QDateTimeEdit*>(widget))
        connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this, id] { onCommand(id, DTN_DATETIMECHANGE); });
    else if (auto* list = dynamic_cast<CDlgListBox*>(widget))
        connect(list, &CDlgListBox::selectionChange, this, [this, id] { onCommand(id, LBN_SELCHANGE); });
}

QWidget* CKavoBaseDlg::item(std::int32_t id) const {
    for (const auto& [i, w] : items_)
        if (i == id) return w;
    return nullptr;
}

// Makes the stock widget for a control that no subclass bound. The dialog is its parent and so
// owns it. Null means the control is left out: the later steps look it up by number, find nothing
// and skip it.
QWidget* CKavoBaseDlg::makeDefault(const ControlDef& c) {
    switch (c.kind) {
    case ControlKind::Button: return new CKavoCtrlButton(this);
    case ControlKind::CheckBox: return new CKavoCtrlCheckBox(this);
    case ControlKind::RadioButton: return new CKavoCtrlRadioButton(this);
    case ControlKind::ComboBox: return new CKavoCtrlComboBox(this);
    case ControlKind::DateTimePicker: return new CKavoCtrlDateTimePicker(this);
    case ControlKind::Edit: {
        auto* e = new CKavoCtrlEdit(this);
        e->setReadOnly(c.flags & CF_READONLY);
        if (c.flags & CF_PASSWORD) e->setEchoMode(QLineEdit::Password);
        return e;
    }
    case ControlKind::Static: return new CKavoCtrlStatic(this);
    case ControlKind::ListBox: return new CDlgListBox(this);
    case ControlKind::ListCtrl: return new CKavoListCtrl(this);
    case ControlKind::TreeCtrl: return new QTreeWidget(this);
    case ControlKind::Progress: return new CMyProgressCtrl(this);
    case ControlKind::IconPicture: return new CTransparentPicCtrl(this);
    case ControlKind::FooterButton: return new CFooterButton(this);
    case ControlKind::ImageButton: return new CKavoCtrlButton2(this);
    case ControlKind::Picture:
    case ControlKind::Custom: break;
    }
    // A picture needs its image and a custom control its class: the dialog binds them.
    LOG_ERR(u" (CKavoBaseDlg::initDialog)", u"Control %d of template %d is not bound", c.id, def_.templateId);
    return nullptr;
}

// 0 without a header, so the size and placement sums below need no special case.
int CKavoBaseDlg::headerHeight() const { return header_ ? header_->bandHeight() : 0; }

// The upper edge of the area is the dialog's own, the lower one is excluded: with a strip of 30
// pixels and a band of 20, y from 0 to 49 counts and 50 does not. Without a header there is no
// such area.
bool CKavoBaseDlg::inWindowMenuBand(const QPoint& at) const {
    return header_ && rect().contains(at) && at.y() < headerHeight() + menuBand_;
}

bool CKavoBaseDlg::showWindowMenu(const QPoint& at) {
    if (!header_ || !header_->hasMenu()) return false;
    header_->showMenu(header_->mapFrom(this, at));
    return true;
}

QPoint CKavoBaseDlg::windowMenuKeyPoint() const { return QPoint(0, headerHeight()); }

// The bar is a local that lays the buttons out once and is then gone. Captions changed later need
// another call.
void CKavoBaseDlg::placeFooter(std::initializer_list<std::int32_t> left, std::initializer_list<std::int32_t> right,
                               std::int32_t middle) {
    CFooterBar footer;
    footer.dpi = &dpi_;
    for (std::int32_t id : left) footer.left.push_back(itemAs<CFooterButton>(id));
    for (std::int32_t id : right) footer.right.push_back(itemAs<CFooterButton>(id));
    footer.middle = item(middle);
    footer.layout(0, width(), height());
}

void CKavoBaseDlg::setItemsFont(std::initializer_list<std::int32_t> ids, int cellHeight,
                                std::optional<QFont::Weight> weight) {
    // Derived from the dialog's own font, so the controls keep its face and differ only in height
    // and, when given, weight.
    QFont face = ui::qt::fontOfCellHeight(font(), cellHeight);
    if (weight) face.setWeight(*weight);
    for (std::int32_t id : ids)
        if (QWidget* w = item(id)) w->setFont(face);
}

void CKavoBaseDlg::limitDigits(std::int32_t id, int digits) {
    // A validator, not a length limit: a longer value set by the program is shown whole.
    if (auto* edit = itemAs<QLineEdit>(id))
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), edit));
}

// QRect's corner points are inclusive, hence the 1 taken off right and bottom: edges that scale to
// 10 and 110 give pixels 10 to 109, a width of 100. Scaling the edges rather than the width keeps
// controls that share an edge in the table adjacent.
QRect CKavoBaseDlg::scaledRect(const UiRect& r) const {
    const int top = headerHeight();
    return QRect(QPoint(sx(r.left), sy(r.top) + top), QPoint(sx(r.right) - 1, sy(r.bottom) + top - 1));
}

void CKavoBaseDlg::placeControls() {
    for (const ControlDef& c : def_.controls) {
        QWidget* w = item(c.id);
        if (!w) continue;
        w->setGeometry(scaledRect(c.rect));
        if (c.flags & CF_DISABLED) w->setEnabled(false);
        // Explicitly: controls made while the dialog is being shown are not shown with it.
        w->setVisible(!(c.flags & CF_HIDDEN));
        // chainTabOrder skips widgets by this policy, so the placing has to come before it.
        if (c.flags & CF_NO_TABSTOP) w->setFocusPolicy(Qt::NoFocus);
        if (auto* s = dynamic_cast<CBrvStatic*>(w)) {
            s->noEllipsis = c.flags & CF_NO_ELLIPSIS;
            s->pathEllipsis = c.flags & CF_PATH_ELLIPSIS;
            s->setText(s->text());
        }
    }
}

// Links each focusable control to the one before it in the table. A control without focus is
// stepped over: with A, B and C, where B takes none, A is linked straight to C.
void CKavoBaseDlg::chainTabOrder() {
    QWidget* previous = nullptr;
    for (const ControlDef& c : def_.controls) {
        QWidget* w = item(c.id);
        if (!w || w->focusPolicy() == Qt::NoFocus) continue;
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
}

void CKavoBaseDlg::initDialog() {
    if (initialized_) return;
    // Set before the work, not after it: if OnInitDialog shows the dialog, showEvent calls this
    // method again and must return at once.
    initialized_ = true;
    for (const ControlDef& c : def_.controls)
        if (!item(c.id))
            if (QWidget* w = makeDefault(c)) adopt(c.id, w);
    // Table order (the tab order); controls bound outside the table come last.
    std::vector<std::pair<std::int32_t, QWidget*>> ordered;
    for (const ControlDef& c : def_.controls)
        if (QWidget* w = item(c.id)) ordered.emplace_back(c.id, w);
    for (const auto& entry : items_)
        if (!def_.find(entry.first)) ordered.push_back(entry);
    // Until now the bound controls stood first, in the order of binding. With a table of 1, 2, 3
    // and with 3 and 99 bound by the subclass, items_ held 3, 99, 1, 2 and becomes 1, 2, 3, 99.
    items_ = std::move(ordered);
    if (def_.header) {
        header_ = new CHeader(this);
        // A header that cannot be initialised is dropped and the dialog goes on without one. The
        // pointer must return to null, because headerHeight and the menu methods test it.
        if (!header_->initialize(dpi_)) {
            delete header_;
            header_ = nullptr;
        } else {
            connect(header_, &CHeader::menuCommand, this, [this](int id) { OnSysCommand(id); });
        }
    }
    // Needs the header's final state: its height is added here, and scaledRect moves every control
    // down by the same amount.
    setFixedSize(sx(def_.width), sy(def_.height) + headerHeight());
    if (header_) {
        header_->place();
        header_->show();
    }
    placeControls();
    chainTabOrder();
    OnInitDialog();
}

// The controls are made here and not in the constructor because OnInitDialog is virtual: during
// the base constructor the subclass's version could not run yet. Later shows find initialized_ set
// and menuKeys_ made.
void CKavoBaseDlg::showEvent(QShowEvent* e) {
    initDialog();
    // A row or a page inside another dialog is no window: its window's keys are its keys.
    if (isWindow() && !menuKeys_) menuKeys_ = new CWindowMenuKeys(*this);
    QDialog::showEvent(e);
    // A window the window manager never maps is asked for again.
    if (isWindow()) ui::qt::watchMapping(*this);
}

HRESULT CKavoBaseDlg::getUIString(std::u16string_view key, std::u16string& text) const {
    return strings_.getUIString(key, text);
}

std::u16string CKavoBaseDlg::getUIText(std::u16string_view key) const { return strings_.getUIText(key); }

void CKavoBaseDlg::setDlgItemUIString(std::int32_t id, std::u16string_view key) { setItemText(id, getUIText(key)); }

int CKavoBaseDlg::showUIMessage(std::u16string_view key, std::uint32_t type) {
    return strings_.showUIMessage(handle_, key, type);
}

void CKavoBaseDlg::showErrorMessage(HRESULT code) { strings_.showErrorMessage(handle_, code); }

int CKavoBaseDlg::showExitWarning() {
    return pw::messageBox(handle_, getUIText(u"DLG_KREL_EXITWARNING"), productName(), pw::MB_YESNO | pw::MB_ICONQUESTION);
}

void CKavoBaseDlg::setWindowUIString(std::u16string_view key) { setWindowTitle(qs(getUIText(key))); }

void CKavoBaseDlg::launchHelp() {
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    const HelpCommand cmd = DialogStrings::helpCommand(ini->programFolder(), ini->language());
    if (cmd.program.empty()) return;
    const std::string file = cmd.args.empty() ? std::string() : cmd.args.front();
    // The opener may fail after this dialog is gone: the message then has no owner.
    QPointer<CKavoBaseDlg> self(this);
    // Holds copies of the texts and the file name, since the call may come after the dialog has
    // been destroyed. The QPointer then reads null and an empty handle is passed as owner.
    auto tell = [self, strings = strings_, file] {
        strings.showHelpViewerMissing(self ? self->handle_ : pw::WindowHandle{}, file);
    };
    // The spawner gets a copy of `tell` for a failure noticed later. A nonzero result means
    // nothing was started or watched, so that copy will not be called and the message is shown
    // from here instead.
    if (const std::uint32_t err = helpSpawner()(cmd, tell)) {
        LOG_ERR(u" (CKavoBaseDlg::launchHelp)", u"The help viewer %s could not be started (error %u)",
                platform::fromUtf8(cmd.program), err);
        tell();
    }
}

void CKavoBaseDlg::onCommand(std::int32_t, int) {}

std::intptr_t CKavoBaseDlg::onMessage(const pw::Message&) { return 0; }

void CKavoBaseDlg::OnSysCommand(int) {}

void CKavoBaseDlg::OnCancel() { done(pw::IDCANCEL); }

// IDialogItems ---------------------------------------------------------------------------------

void CKavoBaseDlg::setItemText(std::int32_t id, const std::u16string& text) {
    // The control's own interface comes first, because it decides what its text is; the branch
    // below serves buttons bound as plain Qt classes. For an unknown number both casts give null
    // and nothing happens.
    if (IDialogControl* c = control(item(id))) c->setControlText(qs(text));
    else if (auto* b = dynamic_cast<QAbstractButton*>(item(id))) b->setText(qs(text));
}

std::u16string CKavoBaseDlg::itemText(std::int32_t id) const {
    if (IDialogControl* c = control(item(id))) return u16(c->controlText());
    if (auto* b = dynamic_cast<QAbstractButton*>(item(id))) return u16(b->text());
    return {};
}

void CKavoBaseDlg::enableItem(std::int32_t id, bool enable) {
    if (QWidget* w = item(id)) w->setEnabled(enable);
}

bool CKavoBaseDlg::isItemEnabled(std::int32_t id) const {
    QWidget* w = item(id);
    return w && w->isEnabled();
}

void CKavoBaseDlg::showItem(std::int32_t id, bool show) {
    if (QWidget* w = item(id)) w->setVisible(show);
}

bool CKavoBaseDlg::isItemVisible(std::int32_t id) const {
    QWidget* w = item(id);
    // isHidden rather than isVisible: the latter is false for all controls while the dialog itself
    // is not on screen, and callers want the control's own setting.
    return w && !w->isHidden();
}

// A control with the interface receives the number as it is; a plain button knows only on and off,
// so 2 checks it and check() then reads back 1.
void CKavoBaseDlg::setCheck(std::int32_t id, std::int32_t value) {
    if (IDialogControl* c = control(item(id))) c->setCheckState(value);
    else if (auto* b = dynamic_cast<QAbstractButton*>(item(id))) b->setChecked(value != 0);
}

std::int32_t CKavoBaseDlg::check(std::int32_t id) const {
    if (IDialogControl* c = control(item(id))) return c->checkState();
    if (auto* b = dynamic_cast<QAbstractButton*>(item(id))) return b->isChecked() ? 1 : 0;
    return 0;
}

void CKavoBaseDlg::selectIndex(std::int32_t id, std::int32_t index) {
    if (IDialogControl* c = control(item(id))) c->setSelectedIndex(index);
}

std::int32_t CKavoBaseDlg::selectedIndex(std::int32_t id) const {
    IDialogControl* c = control(item(id));
    return c ? c->selectedIndex() : -1;
}

void CKavoBaseDlg::setItemList(std::int32_t id, const std::vector<std::u16string>& list) {
    auto* combo = dynamic_cast<QComboBox*>(item(id));
    if (!combo) return;
    combo->clear();
    for (const std::u16string& text : list) combo->addItem(qs(text));
    // Qt selects the first entry by itself when a non-editable combo box is filled from empty; -1
    // leaves it without a choice until selectIndex is called. None of this emits activated, so no
    // CBN_SELCHANGE is sent.
    combo->setCurrentIndex(-1);
}

std::vector<std::u16string> CKavoBaseDlg::itemList(std::int32_t id) const {
    std::vector<std::u16string> list;
    if (auto* combo = dynamic_cast<QComboBox*>(item(id)))
        for (int i = 0; i < combo->count(); ++i) list.push_back(u16(combo->itemText(i)));
    return list;
}

// `time` counts seconds since the epoch and is shown in local time. A value that differs from the
// current one also sends DTN_DATETIMECHANGE, so an onCommand handler that sets the time must
// expect to be entered again.
void CKavoBaseDlg::setItemTime(std::int32_t id, std::int64_t time) {
    if (auto* picker = dynamic_cast<QDateTimeEdit*>(item(id))) picker->setDateTime(QDateTime::fromSecsSinceEpoch(time));
}

// 0 is returned when the number has no date picker, but it is also the epoch itself; the result
// alone does not tell the two apart.
std::int64_t CKavoBaseDlg::itemTime(std::int32_t id) const {
    auto* picker = dynamic_cast<QDateTimeEdit*>(item(id));
    return picker ? picker->dateTime().toSecsSinceEpoch() : 0;
}

void CKavoBaseDlg::setItemPos(std::int32_t id, std::int32_t pos) {
    if (IDialogControl* c = control(item(id))) c->setPosition(pos);
}

std::int32_t CKavoBaseDlg::itemPos(std::int32_t id) const {
    IDialogControl* c = control(item(id));
    return c ? c->position() : 0;
}

void CKavoBaseDlg::setFocusItem(std::int32_t id) {
    if (QWidget* w = item(id)) w->setFocus(Qt::OtherFocusReason);
}

// The focus may sit on an inner widget, such as the line edit of an editable combo box, which is
// not in items_. Climbing through the parents finds the control around it; 0 means no bound
// control holds the focus.
std::int32_t CKavoBaseDlg::focusItem() const {
    for (QWidget* w = focusWidget(); w && w != this; w = w->parentWidget())
        for (const auto& [i, widget] : items_)
            if (widget == w) return i;
    return 0;
}

// Keys and closing ------------------------------------------------------------------------------

void CKavoBaseDlg::keyPressEvent(QKeyEvent* e) {
    // Enter on the number pad carries KeypadModifier; without removing it that key would fail the
    // test for no modifiers below and not count as Return.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_F1 && mods == Qt::NoModifier) {
        launchHelp();
        return e->accept();
    }
    DialogKey key = DialogKey::Other;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == Qt::NoModifier)
        key = DialogKey::Return;
    else if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier)
        key = DialogKey::Escape;
    else if (e->key() == Qt::Key_Cancel || (e->key() == Qt::Key_Pause && (mods & Qt::ControlModifier)))
        key = DialogKey::CtrlBreak;
    // Comes before the key rule is asked, so the setting overrides every rule.
    if (key == DialogKey::Escape && swallowEsc_) return e->accept();

    QWidget* focused = focusWidget();
    IDialogControl* fc = control(focused);
    // Only controls that declare themselves push buttons count. A check box is a QAbstractButton
    // too, but Return must not toggle it through PressFocused unless it says so.
    const bool onButton = focused && fc && fc->isPushButton();
    switch (dialogKeyAction(def_.keyRule, key, onButton)) {
    case KeyAction::Swallow:
        return e->accept();
    case KeyAction::PressFocused:
        if (auto* b = dynamic_cast<QAbstractButton*>(focused); b && b->isEnabled()) b->click();
        return e->accept();
    case KeyAction::PressDefault:
        // A default button that is disabled or hidden is passed over, and the key is still
        // accepted: Return then does nothing and does not travel on to a parent.
        for (const ControlDef& c : def_.controls)
            if (c.flags & CF_DEFAULT)
                if (auto* b = dynamic_cast<QAbstractButton*>(item(c.id)); b && b->isEnabled() && b->isVisible()) b->click();
        return e->accept();
    case KeyAction::Cancel:
        OnCancel();
        return e->accept();
    case KeyAction::Pass:
        break;
    }
    QWidget::keyPressEvent(e);  // not QDialog's: it would end the dialog on Esc
}

// Only the edit fields installed this filter in adopt. The event is passed on after the notice, so
// the field still handles its own loss of focus.
bool CKavoBaseDlg::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            for (const auto& [id, widget] : items_)
                if (widget == watched) onCommand(id, EN_KILLFOCUS);
    }
    return QDialog::eventFilter(watched, e);
}

// Ignoring the event keeps Qt from hiding the window by itself. It goes away only when OnCancel
// ends the dialog, so an override that returns without calling done keeps it open.
void CKavoBaseDlg::closeEvent(QCloseEvent* e) {
    // The dialog decides: a blocked close does nothing, any other goes through Cancel.
    e->ignore();
    if (!closeBlocked_) OnCancel();
}
