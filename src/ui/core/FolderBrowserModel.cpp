/*
 * Runs the logic of a folder browser: a tree of folders read level by level from a source, an OK
 * button that follows the choice, and the result handed back at the end. initUI builds the roots
 * and their first level, and expand reads deeper levels when asked. In the local-folder chooser
 * the typed name decides the result and selecting a node only fills it in; in the other types the
 * selected node itself is the result. select and onNameEdited both end in updateOk, and onOK tests
 * the same condition again.
 */
#include "ui/core/FolderBrowserModel.h"

#include "ui/core/BrowserIds.h"
#include "common/log/DebugLog.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/error/Win32Error.h"
#include "platform/fs/FileInfo.h"
#include "platform/path/Path.h"
#include "platform/text/Format.h"
#include "platform/window/PromptService.h"

namespace pw = platform::window;
using namespace browser_dialog;

FolderBrowserModel::FolderBrowserModel(IDialogItems& items, pw::WindowHandle owner, platform::fs::MountTable mounts)
    : items_(items), mounts_(std::move(mounts)), strings_(u"DLG_BROWSE"), owner_(owner) {}

// Stores the chooser's texts and network rule but does not switch the type. It has to come before
// initUI, which shows the description.
void FolderBrowserModel::setChooser(std::u16string description, bool allowNetwork, std::u16string caption) {
    chooserDescription_ = std::move(description);
    allowNetwork_ = allowNetwork;
    chooserCaption_ = std::move(caption);
}

bool FolderBrowserModel::isChooser() const { return type_ == BROWSER_LOCAL_FOLDERS; }

HRESULT FolderBrowserModel::initUI() {
    std::u16string description;
    if (isChooser())
        description = chooserDescription_;
    else
        description = strings_.getUIText(type_ == BROWSER_LOCAL_MAIL ? u"DLG_BROWSER_FOLDER_DESC1" : u"DLG_BROWSER_FOLDER_DESC2") + u":";
    items_.setItemText(IDC_DESCRIPTION, description);
    items_.showItem(IDC_FOLDER_NAME, isChooser());
    // OK starts disabled because nothing is selected or typed yet; select and onNameEdited enable
    // it.
    items_.enableItem(IDC_OK, false);
    if (!source_) return S_OK;
    FolderItemList top;
    // A listing that fails leaves the tree empty; the user can still cancel.
    if (FAILED(LOG_IF_FAILED(u" (CEmailDialog::OnInitDialog)", source_->listRoots(top)))) return S_OK;
    for (_DUVA_FOLDER_ITEM& record : top) {
        auto root = std::make_unique<FolderNode>();
        root->text = record.name;
        root->hasSubFolders = 1;
        // A root's children arrive with its record, so there is nothing left to read for it;
        // expand also turns away any node without a parent.
        root->loaded = 1;
        root->kind = record.folderKind;
        root->icon = record.icon;
        addChildren(*root, record.children);
        roots_.push_back(std::move(root));
    }
    return S_OK;
}

void FolderBrowserModel::addChildren(FolderNode& parent, FolderItemList& folders) {
    for (_DUVA_FOLDER_ITEM& record : folders) {
        auto child = std::make_unique<FolderNode>();
        child->text = record.name;
        child->hasSubFolders = record.hasSubFolders;
        child->kind = record.folderKind;
        child->icon = record.icon;
        // The plain pointer stays valid when the parent's list grows, because each node is held by
        // its own unique_ptr and does not move.
        child->parent = &parent;
        if (child->hasSubFolders) {
            auto placeholder = std::make_unique<FolderNode>();
            // Gives an unread folder one child until expand replaces it with the real ones. It has
            // no text and cannot be chosen.
            placeholder->placeholder = true;
            placeholder->parent = child.get();
            child->children.push_back(std::move(placeholder));
        }
        parent.children.push_back(std::move(child));
    }
}

bool FolderBrowserModel::expand(FolderNode* node) {
    if (!node || !node->parent || !source_) return false;
    if (!node->hasSubFolders || node->loaded) return false;
    // Set before the listing, so a folder whose listing fails is not asked again; it is then left
    // without children, and expand still returns true because the node has changed.
    node->loaded = 1;
    if (!node->children.empty() && node->children.front()->placeholder) {
        // Has to happen before the erase, or selected_ would point to a destroyed node. In the
        // chooser it also empties the name field.
        if (selected_ == node->children.front().get()) select(nullptr);
        node->children.erase(node->children.begin());
    }
    FolderItemList folders;
    if (SUCCEEDED(source_->listSubFolders(pathOf(node), folders))) addChildren(*node, folders);
    return true;
}

// Climbs to the root, whose text is the start of the path, and joins each name on the way back
// down by the source's own rule.
std::u16string FolderBrowserModel::pathOf(const FolderNode* node) const {
    if (!node) return {};
    if (!node->parent) return node->text;
    return source_ ? source_->join(pathOf(node->parent), node->text) : node->text;
}

bool FolderBrowserModel::networkRefused(const std::u16string& path) const {
    return !allowNetwork_ && mounts_.isOnNetwork(path);
}

bool FolderBrowserModel::canChoose(const FolderNode* node) const {
    if (!node || node->placeholder) return false;
    switch (type_) {
    case BROWSER_LOCAL_MAIL:
    case BROWSER_REMOTE_MAIL: return node->parent != nullptr;  // a store itself is no folder
    case BROWSER_REMOTE_FILES: return true;
    case BROWSER_LOCAL_FOLDERS: return !networkRefused(pathOf(node));
    default: return false;
    }
}

// The name field as a normalized path: one that begins with the separator stands alone, any other
// is taken relative to the selected folder. Empty when nothing is typed, when a relative name has
// no real folder selected to start from, or when normalizing fails.
std::u16string FolderBrowserModel::typedPath() const {
    if (typed_.empty()) return {};
    std::u16string full = typed_;
    if (full.front() != platform::path::kSep) {
        if (!selected_ || selected_->placeholder) return {};
        full = platform::path::join(pathOf(selected_), typed_);
    }
    std::u16string plain;
    return platform::path::normalize(full, plain) ? plain : std::u16string();
}

bool FolderBrowserModel::okEnabled() const {
    if (!isChooser()) return canChoose(selected_);
    if (typed_.empty()) return false;
    const std::u16string path = typedPath();
    // An empty path leaves OK enabled so that onOK can explain the problem, while a refused
    // network path disables it.
    return path.empty() || !networkRefused(path);  // a name that is no path is refused at OK
}

void FolderBrowserModel::updateOk() { items_.enableItem(IDC_OK, okEnabled()); }

void FolderBrowserModel::select(FolderNode* node) {
    selected_ = node;
    if (isChooser()) {
        // Updated before updateOk, which judges the chooser by typed_ and not by the node.
        // Selecting nothing clears the name.
        typed_ = node && !node->placeholder ? pathOf(node) : std::u16string();
        items_.setItemText(IDC_FOLDER_NAME, typed_);
    }
    updateOk();
}

void FolderBrowserModel::onNameEdited() {
    // okEnabled and typedPath work from this copy, so each edit of the field has to be reported
    // here. The tree selection stays as the base for relative names.
    typed_ = items_.itemText(IDC_FOLDER_NAME);
    updateOk();
}

bool FolderBrowserModel::onOK() {
    if (!okEnabled()) return false;
    if (isChooser()) {
        const std::u16string path = typedPath();
        if (path.empty() || !platform::fs::isFolder(path)) {
            // Two different failures: no path could be made from the text, or the path is not an
            // existing folder. Both keep the dialog open with the text as typed.
            pw::messageBox(owner_, path.empty() ? platform::systemErrorText(win32::ERROR_BAD_PATHNAME) : noFolderText(path),
                           chooserCaption_.empty() ? strings_.productName() : chooserCaption_,
                           pw::MB_OK | pw::MB_ICONERROR);
            return false;
        }
        if (networkRefused(path)) return false;
        resultPath_ = path;
        // A typed path need not match a node in the tree, so kind and icon cannot be taken from
        // one and are set to fixed values.
        resultKind_ = 14;
        resultIcon_ = {};
    } else {
        // selected_ is not null here, because okEnabled has passed canChoose for every type but
        // the chooser.
        resultPath_ = pathOf(selected_);
        resultKind_ = selected_->kind;
        resultIcon_ = selected_->icon;
    }
    items_.endDialog(pw::IDOK);
    return true;
}

void FolderBrowserModel::onCancel() { items_.endDialog(pw::IDCANCEL); }

std::u16string FolderBrowserModel::noFolderText(const std::u16string& path) const {
    std::u16string format;
    // Without a usable format the system's own error text is shown, which leaves out the path.
    if (FAILED(CIniFileMgr::getInstance()->readFormat(strings_.section(), u"DLG_BROWSER_MSG_NOFOLDER", "s", format)))
        return platform::systemErrorText(win32::ERROR_PATH_NOT_FOUND);
    return platform::format(format, path);
}
