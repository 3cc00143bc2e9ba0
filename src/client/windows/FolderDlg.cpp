/*
 * Shows one task's settings and passes the user's actions to model_, which holds the task's logic
 * and works back on this dialog. setup() has to run before the dialog opens, because the title
 * depends on the mode. Folder choosers, the options sheet and drops are handled here as windows
 * and events; only an accepted result goes on to the model.
 */
#include "client/windows/FolderDlg.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "ui/core/BrowserIds.h"
#include "client/core/TaskDialogIds.h"
#include "client/windows/DialogTexts.h"
#include "client/windows/EmailDialog.h"
#include "client/windows/OptionDialog.h"
#include "common/log/DebugLog.h"
#include "platform/window/PromptService.h"
#include "ui/qt/Colors.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/FooterButton.h"
#include "ui/qt/IconLoader.h"
#include "ui/qt/KavoCtrlButton.h"
#include "ui/qt/KavoPicCtrl.h"
#include "ui/qt/QtText.h"
#include "ui/qt/TransparentPicCtrl.h"

using namespace task_dialog;
using ui::qt::qs;

namespace {

constexpr int kFooterTop = 250;

// Each folder's icon and mail picture share one place, and so do the three arrows, with the arrow
// from 1 to 2 shown at first. Whoever shows one of them has to hide the others. The footer fills
// the width without gaps: 67 + 259 + 67 + 67 = 460.
DialogDef makeDefinition() {
    DialogDef d{210, u"DLG_TASKINFO", 460, kFooterTop + 24, KeyRule::Swallow, true, {}};
    d.add(IDC_LABEL_TASKNAME, ControlKind::Static, 12, 12, 100, 22);
    d.add(IDC_TASKNAME, ControlKind::Edit, 118, 10, 330, 26);
    d.add(IDC_LABEL_DATA_TYPE, ControlKind::Static, 12, 48, 100, 18);
    d.add(IDC_DATA_TYPE, ControlKind::ComboBox, 118, 46, 118, 22);
    d.add(IDC_LABEL_TRANSFER_TYPE, ControlKind::Static, 244, 48, 98, 18);
    d.add(IDC_TRANSFER_TYPE, ControlKind::ComboBox, 348, 46, 100, 22);
    d.add(IDC_LABEL_FOLDER1, ControlKind::Static, 12, 80, 100, 18);
    d.add(IDC_FOLDER1, ControlKind::Edit, 118, 78, 296, 22);
    d.add(IDC_CHOOSE1, ControlKind::Button, 418, 78, 30, 22);
    d.add(IDC_LABEL_DIRECTION, ControlKind::Static, 12, 112, 100, 18);
    d.add(IDC_DIRECTION, ControlKind::ComboBox, 118, 110, 80, 22);
    d.add(IDC_LABEL_FOLDER2, ControlKind::Static, 12, 144, 100, 18);
    d.add(IDC_FOLDER2, ControlKind::Edit, 118, 142, 296, 22);
    d.add(IDC_CHOOSE2, ControlKind::Button, 418, 142, 30, 22);
    d.add(IDC_ICON1, ControlKind::IconPicture, 20, 182, 48, 48);
    d.add(IDC_MAIL_PICTURE1, ControlKind::Picture, 20, 182, 48, 48, CF_HIDDEN);
    d.add(IDC_NAME1, ControlKind::Static, 74, 186, 120, 18);
    d.add(IDC_PATH1, ControlKind::Static, 74, 206, 120, 18, CF_PATH_ELLIPSIS);
    d.add(IDC_ARROW_1_TO_2, ControlKind::Picture, 198, 190, 64, 32);
    d.add(IDC_ARROW_2_TO_1, ControlKind::Picture, 198, 190, 64, 32, CF_HIDDEN);
    d.add(IDC_ARROW_BOTH, ControlKind::Picture, 198, 190, 64, 32, CF_HIDDEN);
    d.add(IDC_ICON2, ControlKind::IconPicture, 268, 182, 48, 48);
    d.add(IDC_MAIL_PICTURE2, ControlKind::Picture, 268, 182, 48, 48, CF_HIDDEN);
    d.add(IDC_NAME2, ControlKind::Static, 322, 186, 130, 18);
    d.add(IDC_PATH2, ControlKind::Static, 322, 206, 130, 18, CF_PATH_ELLIPSIS);
    d.add(IDC_OPTION, ControlKind::FooterButton, 0, kFooterTop, 67, 24);
    d.add(IDC_FOOTER_MIDDLE, ControlKind::FooterButton, 67, kFooterTop, 259, 24, CF_DISABLED | CF_NO_TABSTOP);
    d.add(IDC_OK, ControlKind::FooterButton, 326, kFooterTop, 67, 24);
    d.add(IDC_CANCEL, ControlKind::FooterButton, 393, kFooterTop, 67, 24);
    return d;
}

std::u16string localPath(const QUrl& url) { return ui::qt::u16(url.toLocalFile()); }

} // namespace

// The definition is built on the first call and shared by later dialogs, so it must hold nothing
// that belongs to a single task.
const DialogDef& CFolderDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

CFolderDlg::CFolderDlg(QWidget* parent, TaskDialogEnvironment environment)
    : CKavoBaseDlg(definition(), parent), model_(*this, *this, getWindowHandle(), std::move(environment)) {
    bind<CKavoPicCtrl>(IDC_MAIL_PICTURE1, 313, true, QStringLiteral("PNG"));
    bind<CKavoPicCtrl>(IDC_MAIL_PICTURE2, 313, true, QStringLiteral("PNG"));
    bind<CKavoPicCtrl>(IDC_ARROW_1_TO_2, 199, false, QStringLiteral("PNG"));
    bind<CKavoPicCtrl>(IDC_ARROW_2_TO_1, 198, false, QStringLiteral("PNG"));
    bind<CKavoPicCtrl>(IDC_ARROW_BOTH, 196, false, QStringLiteral("PNG"));
    setAcceptDrops(true);
}

HRESULT CFolderDlg::setup(std::int32_t mode, const _UI_TASK_INFO& info, std::int32_t counter) {
    return model_.setup(mode, info, counter);
}

HRESULT CFolderDlg::loadUIStrings() {
    // The entry with id 0 is the title: TASK_DIALOG_EDIT takes DLG_TASKINFO_TITLE2, and any other
    // mode takes DLG_TASKINFO_TITLE.
    return loadItemTexts(*this,
                         {
                             {0, model_.mode() == TASK_DIALOG_EDIT ? u"DLG_TASKINFO_TITLE2" : u"DLG_TASKINFO_TITLE"},
                             {IDC_LABEL_TASKNAME, u"DLG_TASKINFO_TASKNAME1"},
                             {IDC_LABEL_FOLDER1, u"DLG_TASKINFO_FOLDER1"},
                             {IDC_LABEL_DIRECTION, u"DLG_TASKINFO_TYPE"},
                             {IDC_LABEL_FOLDER2, u"DLG_TASKINFO_FOLDER2"},
                             {IDC_LABEL_DATA_TYPE, u"DLG_TASKINFO_DATA_TYPE", u":"},
                             {IDC_LABEL_TRANSFER_TYPE, u"DLG_TASKINFO_TRANSFER_TYPE", u":"},
                             {IDC_OPTION, u"DLG_TASKINFO_BUTTON1"},
                             {IDC_OK, u"DLG_TASKINFO_BUTTON2"},
                             {IDC_CANCEL, u"DLG_TASKINFO_BUTTON3"},
                         },
                         u" (CFolderDlg::loadUIStrings)");
}

void CFolderDlg::applyFonts() {
    const QFont large = ui::qt::fontOfCellHeight(font(), metrics().UI_FONT_LARGE);
    const QFont normal = ui::qt::fontOfCellHeight(font(), metrics().UI_FONT_NORMAL);
    for (const auto& [id, widget] : items()) {
        // Footer buttons and pictures are passed over and keep the font they have.
        if (dynamic_cast<CFooterButton*>(widget) || dynamic_cast<CKavoPicCtrl*>(widget)) continue;
        widget->setFont(id == IDC_TASKNAME || id == IDC_LABEL_TASKNAME ? large : normal);
    }
}

bool CFolderDlg::OnInitDialog() {
    applyFonts();
    const HRESULT hr = LOG_IF_FAILED(u" (CFolderDlg::initUI)", loadUIStrings());
    placeFooter({IDC_OPTION}, {IDC_CANCEL, IDC_OK}, IDC_FOOTER_MIDDLE);
    // When the texts fail to load, the footer is already placed and the result is still true, but
    // the tool tips, the icon set-up and model_.initUI() are left out.
    if (FAILED(hr)) return true;
    // The icon controls get their size before model_.initUI(), so that they are ready for any icon
    // the model sets.
    for (std::int32_t id : {IDC_ICON1, IDC_ICON2}) itemAs<CTransparentPicCtrl>(id)->initialize(metrics().UI_ICON_LARGE);
    itemAs<CBrvControlBase>(IDC_TASKNAME)->setToolTip(qs(getUIText(u"DLG_TASKINFO_TIP_TASKNAME")));
    itemAs<CBrvControlBase>(IDC_DIRECTION)->setToolTip(qs(getUIText(u"DLG_TASKINFO_TYPETIP")));
    for (std::int32_t id : {IDC_CHOOSE1, IDC_CHOOSE2}) {
        setItemText(id, u"...");
        itemAs<CBrvControlBase>(id)->setToolTip(qs(getUIText(u"DLG_TASKINFO_CHOOSEFOLDER")));
    }
    // Dropped folders go to the dialog, which decides by the position; the edit fields would
    // take them as text.
    for (std::int32_t id : {IDC_TASKNAME, IDC_FOLDER1, IDC_FOLDER2}) item(id)->setAcceptDrops(false);
    // The model comes last, when texts, icon controls and drop handling are in place.
    model_.initUI();
    return true;
}

// The edit fields count only when they lose the focus, so typing alone does not reach the model.
// The combo boxes and buttons act on whatever code comes with their id.
void CFolderDlg::onCommand(std::int32_t id, int code) {
    switch (id) {
    case IDC_TASKNAME:
        if (code == EN_KILLFOCUS) {
            // A click on OK checks the name itself; one message is enough.
            const QWidget* next = QApplication::focusWidget();
            // The flag is false when the focus went to OK or Cancel and true for any other target,
            // also when no widget of the application has the focus.
            model_.onNameKillFocus(next != item(IDC_OK) && next != item(IDC_CANCEL));
        }
        break;
    case IDC_FOLDER1:
    case IDC_FOLDER2:
        if (code == EN_KILLFOCUS) model_.onFolderKillFocus(id);
        break;
    case IDC_DIRECTION: model_.onDirectionChange(); break;
    case IDC_DATA_TYPE: model_.onDataTypeChange(); break;
    case IDC_TRANSFER_TYPE: model_.onTransferTypeChange(); break;
    case IDC_CHOOSE1:
    case IDC_CHOOSE2: chooseFolder(id); break;
    case IDC_OPTION: openOptions(); break;
    case IDC_OK: model_.onOK(); break;
    case IDC_CANCEL: model_.onCancel(); break;
    default: break;
    }
}

// A cancel that comes through the base class takes the same path as the Cancel button, so the
// model handles both alike.
void CFolderDlg::OnCancel() { model_.onCancel(); }

// The model says which chooser suits the button, and the button's id goes back with the result so
// that the model knows which folder it is for. A cancelled or failed choice reports nothing, and
// the task's folder stays as it was.
void CFolderDlg::chooseFolder(std::int32_t buttonId) {
    const FolderChoice choice = model_.folderChoice(buttonId);
    switch (choice.chooser) {
    case FolderChooser::LocalFolder:
    case FolderChooser::LocalMail: {
        CEmailDialog chooser(this);
        if (choice.chooser == FolderChooser::LocalFolder) {
            chooser.setChooser(choice.title, choice.allowNetwork);
        } else {
            // Without the mail access the tree stays empty; the user can still cancel.
            LOG_IF_FAILED(u" (CFolderDlg::chooseFolder)", chooser.setDlgType(BROWSER_LOCAL_MAIL));
        }
        // A chooserRunner_ that is set stands in for exec(). Its return value is read as the
        // dialog's result, so it has to give IDOK for the folder to be taken.
        const int answer = chooserRunner_ ? chooserRunner_(chooser) : chooser.exec();
        std::u16string path;
        _FOLDER_ICON icon;
        std::int32_t kind = 14;
        // getResult() is asked only after IDOK, and its failure counts as a cancel.
        if (answer == platform::window::IDOK && SUCCEEDED(chooser.getResult(path, icon, kind)))
            model_.folderChosen(buttonId, path, kind, &icon);
        break;
    }
    case FolderChooser::RemoteFiles:
    case FolderChooser::RemoteMail: {
        std::u16string path;
        std::int32_t kind = 14;
        _FOLDER_ICON icon;
        // With no remoteChooser_ set the button does nothing; CDialogFactory sets one on the
        // dialogs it makes. The path, kind and icon are filled in by the chooser and used only
        // when it returns true.
        if (remoteChooser_ && remoteChooser_(this, choice.chooser, path, kind, icon))
            model_.folderChosen(buttonId, path, kind, &icon);
        break;
    }
    case FolderChooser::None: break;
    }
}

// Opens the options sheet on what the model asks for: the defaults for the data type and task
// number, or the options in the request. The sheet's options reach the model only after IDOK, so a
// cancel changes nothing.
void CFolderDlg::openOptions() {
    const OptionsRequest request = model_.optionsRequest();
    COptionDialog sheet(this);
    if (request.useDefaults)
        sheet.setDefaultOptions(request.dataType, request.taskNo);
    else
        sheet.setOptions(request.dataType, request.taskNo, request.options);
    const int answer = sheetRunner_ ? sheetRunner_(sheet) : sheet.exec();
    if (answer == platform::window::IDOK) model_.optionsAccepted(sheet.options());
}

// Finds the control under a point in the dialog's own coordinates, or 0 when there is none.
// Visibility has to be checked because controls overlap: in the unscaled layout the point 200, 200
// lies in all three arrows, and only one that is shown may answer.
std::int32_t CFolderDlg::controlAt(const QPoint& pos) const {
    for (const auto& [id, widget] : items())
        if (widget->isVisible() && widget->geometry().contains(pos)) return id;
    return 0;
}

void CFolderDlg::dragEnterEvent(QDragEnterEvent* e) {
    // Any drag with URLs is accepted here; whether they are local is settled in dropEvent().
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CFolderDlg::dropEvent(QDropEvent* e) {
    std::vector<std::u16string> paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(localPath(url));
    // Only local paths count. Two folders dropped together with a web link give the model two
    // paths; the link alone ends here, without the drop being accepted or the model being called.
    if (paths.empty()) return;
    e->acceptProposedAction();
    // The model gets the control's id, or 0 for a drop beside the controls, along with all the
    // local paths in the order they came.
    model_.onDrop(controlAt(e->position().toPoint()), paths);
}

void CFolderDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(50, 50, 50));
}

void CFolderDlg::showDefaultIcon(std::int32_t id) {
    QPixmap icon;
    // The control is looked up afterwards and may be missing; then the icon is simply dropped.
    CIconLoader::getIconByIndex(icon, metrics().UI_ICON_LARGE);
    if (auto* c = itemAs<CTransparentPicCtrl>(id)) c->SetIcon(icon);
}

void CFolderDlg::showPathIcon(std::int32_t id, const std::u16string& path) {
    QPixmap icon;
    CIconLoader::extractIcon(path, icon, nullptr, metrics().UI_ICON_LARGE, 0);
    if (auto* c = itemAs<CTransparentPicCtrl>(id)) c->SetIcon(icon);
}

void CFolderDlg::showRecordIcon(std::int32_t id, const _FOLDER_ICON& record, const std::u16string& path) {
    QPixmap icon;
    // The record's icon comes first and the path's icon is the fallback. Both checks are needed: a
    // call that succeeds but leaves a null pixmap would otherwise show an empty picture.
    if (FAILED(CIconLoader::getIconByInfo(record, icon, nullptr, metrics().UI_ICON_LARGE, 0)) || icon.isNull())
        CIconLoader::extractIcon(path, icon, nullptr, metrics().UI_ICON_LARGE, 0);
    if (auto* c = itemAs<CTransparentPicCtrl>(id)) c->SetIcon(icon);
}
