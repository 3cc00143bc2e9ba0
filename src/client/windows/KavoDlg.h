#pragma once
// The client's main window (template 102, section DLG_MAIN), run modally as the program's loop:
// one row per task, Add Task, Help, Preview and Start/Stop in its footer, About and Help in its
// header band's menu. It is the engine's CInterface for a sync run: the run's end comes to its
// window handle and the conflict questions open over it. Its logic is MainWindowController.
#include <cstdint>
#include <functional>
#include <memory>

#include "client/core/MainWindowController.h"
#include "client/core/UIManager.h"
#include "engine/interfaces/Interface.h"
#include "ui/qt/KavoBaseDlg.h"

class CDialogFactory;
class CDlgListBox;
class CItemDlg;
class UIManagerRunControl;
namespace ui::bridge {
class ClassWindowServer;
}

class CKavoDlg : public CKavoBaseDlg, public CInterface, private IMainWindowView {
    Q_OBJECT
public:
    // Makes the UI manager, which throws CUIManagerError when the engine or the store cannot
    // be made.
    explicit CKavoDlg(QWidget* parent = nullptr, UIManagerSeams seams = {});
    ~CKavoDlg() override;

    static const DialogDef& definition();

    // CInterface: the run's questions over this window, and the window of the run's messages.
    HRESULT confirmDelete(_DUVA_DELETE_CONFLICT* conflict) override;
    HRESULT confirmOverwrite(_DUVA_OVERWRITE_CONFLICT* conflict) override;
    platform::window::WindowHandle getWindowHandle() override { return CKavoBaseDlg::getWindowHandle(); }

    // Before the window opens: answer "activate" from a second start and take in the run
    // results a scheduled client stored (only the holder of the client's instance lock listens).
    void listenForActivation();
    // Restores and raises the window, or the dialog open over it.
    void activate();
    // The window ended (before its loop ran, when a scheduled start had nothing to run).
    bool ended() const { return ended_; }

    // How the windows the main window opens run; the default runs them modally.
    using DialogRunner = std::function<int(CKavoBaseDlg& dialog)>;
    void setDialogRunner(DialogRunner runner) { runner_ = std::move(runner); }

    MainWindowController& controller() { return *controller_; }
    CUIManager& uiManager() { return *manager_; }
    CDialogFactory& dialogFactory() { return *factory_; }
    CDlgListBox* rowList() const;
    CItemDlg* row(std::int32_t index) const;

protected:
    HRESULT loadUIStrings() override { return controller_->loadUIStrings(); }
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    std::intptr_t onMessage(const platform::window::Message& msg) override;
    void OnSysCommand(int id) override;
    void OnCancel() override { controller_->onCancel(); }
    void paintEvent(QPaintEvent* event) override;

private:
    // IMainWindowView
    void setTitle(const std::u16string& title) override;
    ITaskRow* createRow(const _UI_TASK_ENTRY& entry) override;
    void removeRow(std::int32_t index) override;
    void selectRow(std::int32_t index) override;
    std::int32_t selectedRow() const override;
    void enableRowButtons(bool enable) override;
    void runPreview(std::vector<_UI_TASK_ENTRY>& entries) override;
    void runLog(std::int32_t taskNo, const std::u16string& taskName) override;
    HRESULT runAbout() override;
    void launchHelp() override { CKavoBaseDlg::launchHelp(); }
    void quit() override;

    int runDialog(CKavoBaseDlg& dialog);
    void layout();

    std::unique_ptr<CDialogFactory> factory_;
    std::unique_ptr<CUIManager> manager_;
    std::unique_ptr<UIManagerRunControl> run_;
    std::unique_ptr<MainWindowController> controller_;
    std::unique_ptr<ui::bridge::ClassWindowServer> activation_;
    DialogRunner runner_;
    bool listen_ = false;
    bool ended_ = false;
    bool closing_ = false;
};
