#pragma once
// The logic of the folder browser, without a window toolkit: a tree of folders that lists the
// top level at once and each deeper level the first time it is expanded, which item may be
// chosen for the browser's type, and the chosen path, kind and icon record. The tree's nodes
// own their records for as long as the browser lives, however it is closed. The window
// mirrors the nodes; the other controls are reached through IDialogItems.
//
// The folder chooser (BROWSER_LOCAL_FOLDERS) stands for the desktop's folder dialog where a
// task's local folders are chosen: it also takes a typed path, and refuses network folders
// unless they are allowed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/core/IFolderSource.h"
#include "common/records/FolderIcon.h"
#include "platform/error/HResult.h"
#include "platform/fs/MountTable.h"
#include "platform/window/WindowHandle.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/IDialogItems.h"

struct FolderNode {
    std::u16string text;              // the folder's name (a root: as the source names it)
    std::int32_t hasSubFolders = 0;
    std::int32_t loaded = 0;          // its children have been listed
    std::int32_t kind = 14;
    _FOLDER_ICON icon;
    bool placeholder = false;         // stands for children not listed yet
    FolderNode* parent = nullptr;
    std::vector<std::unique_ptr<FolderNode>> children;
};

class FolderBrowserModel {
public:
    FolderBrowserModel(IDialogItems& items, platform::window::WindowHandle owner,
                       platform::fs::MountTable mounts = platform::fs::MountTable::load());

    void setType(std::int32_t type) { type_ = type; }
    std::int32_t type() const { return type_; }
    void setSource(IFolderSource* source) { source_ = source; }
    // The folder chooser: its description, whether network folders may be chosen, and the
    // caption of its message boxes (empty: the product name; the server gives its own).
    void setChooser(std::u16string description, bool allowNetwork, std::u16string caption = {});

    // The description, OK disabled, and the top level with one level below it. Without a
    // source the tree stays empty.
    HRESULT initUI();
    const std::vector<std::unique_ptr<FolderNode>>& roots() const { return roots_; }

    // Lists the node's sub-folders the first time a node below the top level expands (its
    // placeholder goes); true when its children changed.
    bool expand(FolderNode* node);
    // The selection changed (null: none).
    void select(FolderNode* node);
    // The chooser's typed name changed.
    void onNameEdited();
    // Takes the choice and ends the dialog with IDOK (true); nothing when nothing can be
    // chosen. A typed name that cannot be a path shows the text of error 161; one that names no
    // folder says so, with the path looked for.
    bool onOK();
    void onCancel();

    // The node's text after each ancestor's, joined with the source's separator.
    std::u16string pathOf(const FolderNode* node) const;
    bool canChoose(const FolderNode* node) const;
    bool okEnabled() const;
    FolderNode* selected() const { return selected_; }

    const std::u16string& resultPath() const { return resultPath_; }
    const _FOLDER_ICON& resultIcon() const { return resultIcon_; }
    std::int32_t resultKind() const { return resultKind_; }

private:
    bool isChooser() const;
    void addChildren(FolderNode& parent, FolderItemList& folders);
    // The typed name as an absolute path in plain form; empty when it cannot be one.
    std::u16string typedPath() const;
    bool networkRefused(const std::u16string& path) const;
    // The text for a typed path that names no folder.
    std::u16string noFolderText(const std::u16string& path) const;
    void updateOk();

    IDialogItems& items_;
    platform::fs::MountTable mounts_;
    DialogStrings strings_;
    platform::window::WindowHandle owner_;
    std::int32_t type_ = 0;
    IFolderSource* source_ = nullptr;
    std::u16string chooserDescription_;
    std::u16string chooserCaption_;
    bool allowNetwork_ = false;
    std::vector<std::unique_ptr<FolderNode>> roots_;
    FolderNode* selected_ = nullptr;
    std::u16string typed_;

    std::u16string resultPath_;
    _FOLDER_ICON resultIcon_;
    std::int32_t resultKind_ = 14;
};
