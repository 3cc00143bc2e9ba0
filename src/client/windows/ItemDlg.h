#pragma once
// A task row of the main window (template 143): a small child dialog inside the row list, with
// a window handle of its own to which the engine posts its task's start, progress and end. Its
// logic is TaskRowPresenter; this class draws it and passes clicks and messages on.
#include <cstdint>

#include "client/core/TaskRow.h"
#include "client/core/TaskRowPresenter.h"
#include "ui/core/RowListModel.h"
#include "ui/qt/KavoBaseDlg.h"

class CDlgListBox;
class IRowRequests;
class QTimer;

class CItemDlg : public CKavoBaseDlg, public ITaskRow, public IListRow, private ITaskRowView {
    Q_OBJECT
public:
    // `requests`: the main window, which handles what the row asks.
    explicit CItemDlg(IRowRequests& requests, QWidget* parent = nullptr, TaskRowEnvironment environment = {});
    ~CItemDlg() override;

    static const DialogDef& definition();

    // The list the row lies in (set by the main window once the list took it).
    void setListBox(CDlgListBox* list) { list_ = list; }
    TaskRowPresenter& presenter() { return presenter_; }
    const TaskRowPresenter& presenter() const { return presenter_; }
    bool progressTimerActive() const;

    // ITaskRow
    void setTaskEntry(const _UI_TASK_ENTRY& entry) override { presenter_.setTaskEntry(entry); }
    void updateIcons() override { presenter_.updateIcons(); }
    void setTaskNameColor(std::uint32_t rgb) override { setNameColor(rgb); }
    void invalidate() override { update(); }
    void startTaskProgress() override { presenter_.startTaskProgress(); }
    void updateTaskProgress(std::int32_t position, std::uint32_t items) override {
        presenter_.updateTaskProgress(position, items);
    }
    void finishTaskProgress(std::int64_t time, std::uint32_t items) override {
        presenter_.finishTaskProgress(time, items);
    }
    platform::window::WindowHandle getWindowHandle() override { return CKavoBaseDlg::getWindowHandle(); }

    // IListRow
    void onRowSelected() override { presenter_.onRowSelected(); }
    void onRowDeselected() override { presenter_.onRowDeselected(); }
    std::int32_t rowHeight() const override { return height(); }

protected:
    HRESULT loadUIStrings() override { return presenter_.loadUIStrings(); }
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    std::intptr_t onMessage(const platform::window::Message& msg) override;
    void OnCancel() override {}
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // ITaskRowView
    void setBackground(std::int32_t bitmapId) override;
    void setNameColor(std::uint32_t rgb) override;
    void showFolderIcon(std::int32_t id, const std::u16string& iconName) override;
    void startProgressTimer() override;
    void stopProgressTimer() override;
    void selectInList() override;

    void applyFonts();
    void layoutButtons();

    TaskRowPresenter presenter_;
    CDlgListBox* list_ = nullptr;
    QTimer* timer_ = nullptr;
    std::int32_t background_ = 178;
};
