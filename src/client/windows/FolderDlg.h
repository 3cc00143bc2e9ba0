#pragma once
// The task dialog (template 210): a task's name, data and transfer type, folders and direction,
// with the options sheet behind its Option button. Its logic is TaskDialogModel; this class
// draws it, opens the folder choosers and the sheet, and takes dropped folders.
#include <cstdint>
#include <functional>
#include <string>

#include "client/core/ITaskDialog.h"
#include "client/core/TaskDialogModel.h"
#include "ui/qt/KavoBaseDlg.h"

class CEmailDialog;
class COptionDialog;

class CFolderDlg : public CKavoBaseDlg, public ITaskDialog, private ITaskDialogIcons {
    Q_OBJECT
public:
    explicit CFolderDlg(QWidget* parent = nullptr, TaskDialogEnvironment environment = {});

    static const DialogDef& definition();

    // ITaskDialog
    HRESULT setup(std::int32_t mode, const _UI_TASK_INFO& info, std::int32_t counter) override;
    int doModal() override { return exec(); }
    const _UI_TASK_INFO& info() const override { return model_.info(); }
    const TaskEditDecisions& decisions() const override { return model_.decisions(); }

    TaskDialogModel& model() { return model_; }

    // The remote folder dialog, for a remote Folder 2 (files or mail): true with the chosen
    // path, kind and icon record. Unset: those buttons open nothing.
    using RemoteChooser = std::function<bool(QWidget* parent, FolderChooser chooser, std::u16string& path,
                                             std::int32_t& kind, _FOLDER_ICON& icon)>;
    void setRemoteChooser(RemoteChooser chooser) { remoteChooser_ = std::move(chooser); }
    // How a local chooser (folder chooser or mail browser) runs; the default runs it modally.
    using ChooserRunner = std::function<int(CEmailDialog& chooser)>;
    void setChooserRunner(ChooserRunner runner) { chooserRunner_ = std::move(runner); }
    // How the options sheet runs; the default runs it modally.
    using SheetRunner = std::function<int(COptionDialog& sheet)>;
    void setSheetRunner(SheetRunner runner) { sheetRunner_ = std::move(runner); }

    // The control under a point of the dialog (0 for none): where a drop lands.
    std::int32_t controlAt(const QPoint& pos) const;

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // ITaskDialogIcons
    void showDefaultIcon(std::int32_t id) override;
    void showPathIcon(std::int32_t id, const std::u16string& path) override;
    void showRecordIcon(std::int32_t id, const _FOLDER_ICON& icon, const std::u16string& path) override;

    void chooseFolder(std::int32_t buttonId);
    void openOptions();
    void applyFonts();

    TaskDialogModel model_;
    RemoteChooser remoteChooser_;
    ChooserRunner chooserRunner_;
    SheetRunner sheetRunner_;
};
