/*
 * Shows a tree of folders whose rows mirror the nodes of a folder model. Each filled row carries
 * the address of its node, so expanding or selecting a row reaches the model as a node, and the
 * children the model then holds come back as new rows. The type, the source and the chooser
 * settings have to be given before the dialog is initialised, because that step reads the model's
 * type and roots to build the tree.
 */
#include "ui/qt/FolderTreeDlg.h"

#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>

#include "common/log/DebugLog.h"
#include "ui/core/BrowserIds.h"
#include "ui/core/LocalFolderSource.h"
#include "ui/qt/DialogTexts.h"
#include "ui/qt/IconLoader.h"
#include "ui/qt/QtText.h"

using namespace browser_dialog;
using ui::qt::qs;

namespace {

constexpr int kFooterTop = 300;
// The chooser's tree ends at 32 + 228 = 260, above the name field at 266. The browser's ends at
// 288, just where the name field ends (266 + 22), so it covers that field's place.
const UiRect kChooserTree = UiRect::fromSize(12, 32, 296, 228);
const UiRect kBrowserTree = UiRect::fromSize(12, 32, 296, 256);

DialogDef makeDefinition() {
    DialogDef d{240, u"DLG_BROWSE", 320, kFooterTop + 24, KeyRule::Swallow, true, {}};
    d.add(IDC_DESCRIPTION, ControlKind::Static, 12, 10, 296, 18);
    d.add(IDC_TREE, ControlKind::TreeCtrl, kChooserTree);
    d.add(IDC_FOLDER_NAME, ControlKind::Edit, 12, 266, 296, 22, CF_HIDDEN);
    // The three footer windows fill the dialog's width: 186 + 67 + 67 = 320.
    d.add(IDC_FOOTER_MIDDLE, ControlKind::FooterButton, 0, kFooterTop, 186, 24, CF_DISABLED | CF_NO_TABSTOP);
    d.add(IDC_OK, ControlKind::FooterButton, 186, kFooterTop, 67, 24, CF_DISABLED);
    d.add(IDC_CANCEL, ControlKind::FooterButton, 253, kFooterTop, 67, 24);
    return d;
}

} // namespace

const DialogDef& CFolderTreeDlg::definition() {
    static const DialogDef def = makeDefinition();
    return def;
}

CFolderTreeDlg::CFolderTreeDlg(QWidget* parent, platform::fs::MountTable mounts)
    : CKavoBaseDlg(definition(), parent), model_(*this, getWindowHandle(), std::move(mounts)) {}

CFolderTreeDlg::~CFolderTreeDlg() = default;

// The dialog owns the source and the model gets a plain pointer to it. source_ is declared before
// model_, so the model is destroyed first and the source outlives it.
void CFolderTreeDlg::setFolderSource(std::unique_ptr<IFolderSource> source) {
    source_ = std::move(source);
    model_.setSource(source_.get());
}

void CFolderTreeDlg::setChooser(const std::u16string& description, bool allowNetwork, const std::u16string& caption) {
    model_.setType(BROWSER_LOCAL_FOLDERS);
    if (!source_) setFolderSource(std::make_unique<LocalFolderSource>());
    model_.setChooser(description, allowNetwork, caption);
}

HRESULT CFolderTreeDlg::getResult(std::u16string& path, _FOLDER_ICON& icon, std::int32_t& kind) const {
    path = model_.resultPath();
    icon = model_.resultIcon();
    kind = model_.resultKind();
    return S_OK;
}

QTreeWidget* CFolderTreeDlg::tree() const { return itemAs<QTreeWidget>(IDC_TREE); }

HRESULT CFolderTreeDlg::loadUIStrings() {
    return loadItemTexts(*this,
                         {{0, u"DLG_BROWSER_TITLE"}, {IDC_OK, u"DLG_BROWSER_OK"}, {IDC_CANCEL, u"DLG_BROWSER_CANCEL"}},
                         u" (CFolderTreeDlg::loadUIStrings)");
}

// Gives null for no item, which is what currentItemChanged passes when the tree is left without a
// current item; select() then gets null too.
FolderNode* CFolderTreeDlg::nodeOf(QTreeWidgetItem* item) {
    return item ? reinterpret_cast<FolderNode*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// Walks the rows made so far, so a node whose row does not exist yet gives null.
QTreeWidgetItem* CFolderTreeDlg::itemOf(const FolderNode* node) const {
    QTreeWidget* t = tree();
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if (nodeOf(*it) == node) return *it;
    return nullptr;
}

QIcon CFolderTreeDlg::iconOf(const FolderNode& node) const {
    // Only a server's shared folders show an icon of their own.
    if (model_.type() == BROWSER_REMOTE_FILES) {
        QPixmap icon;
        const int size = metrics().UI_ICON_SMALL;
        // A failed or empty lookup falls through to the default icon.
        if (SUCCEEDED(CIconLoader::getIconByInfo(node.icon, icon, nullptr, size, 0)) && !icon.isNull()) return QIcon(icon);
    }
    return QIcon(defaultIcon_);
}

// Adds a row for each child and recurses, so levels the model has already listed appear at once. A
// placeholder's row has no text or icon; its presence is enough for Qt to show the parent as
// expandable.
void CFolderTreeDlg::addItems(QTreeWidgetItem* parent, FolderNode& node) {
    for (const auto& child : node.children) {
        auto* item = new QTreeWidgetItem(parent);
        item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(child.get())));
        if (!child->placeholder) {
            item->setText(0, qs(child->text));
            item->setIcon(0, iconOf(*child));
        }
        addItems(item, *child);
    }
}

bool CFolderTreeDlg::OnInitDialog() {
    const HRESULT hr = LOG_IF_FAILED(u" (CFolderTreeDlg::initUI)", loadUIStrings());
    placeFooter({}, {IDC_CANCEL, IDC_OK}, IDC_FOOTER_MIDDLE);
    // When the texts fail to load, the set-up ends here: the tree stays empty and its signals
    // unconnected.
    if (FAILED(hr)) return true;

    setItemsFont({IDC_DESCRIPTION}, metrics().UI_FONT_NORMAL, QFont::Light);
    // Has to come before the rows are made, since iconOf() falls back to this icon.
    CIconLoader::getIconByIndex(defaultIcon_, metrics().UI_ICON_SMALL);

    QTreeWidget* t = tree();
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setIconSize(QSize(metrics().UI_ICON_SMALL, metrics().UI_ICON_SMALL));
    if (model_.type() != BROWSER_LOCAL_FOLDERS) t->setGeometry(scaledRect(kBrowserTree));
    model_.initUI();
    for (const auto& root : model_.roots()) {
        auto* item = new QTreeWidgetItem(t);
        item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(root.get())));
        item->setText(0, qs(root->text));
        item->setIcon(0, iconOf(*root));
        addItems(item, *root);
    }
    // When expand() returns false the rows stay as they are. Otherwise the rows below the item are
    // deleted and built anew from the node's children, so that none keeps the address of a node
    // the model has replaced.
    connect(t, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        FolderNode* node = nodeOf(item);
        if (!model_.expand(node)) return;
        for (QTreeWidgetItem* old : item->takeChildren()) delete old;
        addItems(item, *node);
    });
    // Connected after the tree is filled, so that building it does not reach select().
    connect(t, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { model_.select(nodeOf(current)); });
    return true;
}

void CFolderTreeDlg::onCommand(std::int32_t id, int code) {
    if (id == IDC_OK) model_.onOK();
    else if (id == IDC_CANCEL) model_.onCancel();
    else if (id == IDC_FOLDER_NAME && code == EN_CHANGE) model_.onNameEdited();
}

// The dialog's own cancel path goes through the model, just as the Cancel button does.
void CFolderTreeDlg::OnCancel() { model_.onCancel(); }

void CFolderTreeDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(50, 50, 50));
}
