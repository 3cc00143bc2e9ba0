#pragma once
// The extract window's logic: the history of a task's items from a restore point on (the
// inverse pairs of that point and every newer one), the saved copies of deleted and
// overwritten items ticked for extraction, the destination check, the extract run with its
// progress, Stop and the end. Each row keeps its saved item as the point recorded it, so the
// engine gets the item's own path, name and time. It is the window's CInterface.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/core/SectionTexts.h"
#include "common/records/SyncItem.h"
#include "common/records/TaskData.h"
#include "dataio/icons/FolderIconContext.h"
#include "engine/interfaces/Interface.h"
#include "platform/window/Message.h"
#include "engine/restore/RestorePoint.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/IDialogItems.h"
#include "ui/core/IReportList.h"

class CSyncManager;

class SaveDlgModel : public CInterface {
public:
    enum : std::int32_t {
        IDC_GUIDE = 1312,
        IDC_STATUS = 1313,
        IDC_LIST = 1009,
        IDC_PROGRESS = 1205,
        IDC_EXTRACT = 1311,
        IDC_STOP = 1343,
        IDC_FOOTER_MIDDLE = 1314,
    };
    enum Mark : std::int32_t { MARK_TICKED = 0, MARK_UNTICKED, MARK_CANNOT };
    enum : std::int32_t { COL_SOURCE = 0, COL_POINT, COL_NAME, COL_TIME, COL_SIZE, COL_LOCATION, COL_HISTORY, COL_TO_BE };

    // Asks the user for a folder under a title; empty when cancelled.
    using FolderChooser = std::function<std::u16string(const std::u16string& title)>;

    // `context` tells network paths (kept by reference).
    SaveDlgModel(IDialogItems& items, FolderChooser chooser, const dataio::icons::FolderIconContext& context);
    // A window that goes while its extract goes on stops it first.
    ~SaveDlgModel() override;
    // Stops an extract that runs, without asking; the window calls it when it goes.
    void stopRun();

    // The chosen point's time (its date is the guide's), the points from it on (newest
    // first), the task and the engine.
    void setRestoreInfo(std::int64_t pointTime, const RestorePointList& points, const _DUVA_TASK_DATA& task,
                        CSyncManager& engine);
    void setWindow(platform::window::WindowHandle window) { window_ = window; }

    HRESULT loadUIStrings();
    // Once the controls exist: texts, columns, the rows of every point; Extract disabled when
    // nothing can be extracted.
    void initDialog(IReportList& list);
    void onMessage(const platform::window::Message& msg);
    void onCommand(std::int32_t id);
    void onListClick(std::int32_t row, std::int32_t column);
    void onCancel();

    // CInterface
    platform::window::WindowHandle getWindowHandle() override { return window_; }
    HRESULT updateSaveProgress(std::int32_t position, std::intptr_t pairDone) override;
    HRESULT finishSave(std::int32_t success) override;

    bool extracting() const { return extracting_; }
    std::int32_t mark(std::int32_t row) const;
    // The saved item a row extracts.
    const _DUVA_SYNC_ITEM& item(std::int32_t row) const { return rows_.at(static_cast<std::size_t>(row)).item; }
    std::int32_t rowCount() const { return static_cast<std::int32_t>(rows_.size()); }
    const std::u16string& title() const { return title_; }
    // The destination of the last extract that started.
    const std::u16string& destination() const { return destination_; }

private:
    struct Row {
        _DUVA_SYNC_ITEM item;
        std::int32_t mark;
    };

    const std::u16string& text(std::u16string_view key) const;
    void addRows(const CRestorePoint& point);
    void extract();
    void stop();
    void onPowerEvent(std::uintptr_t event);
    void holdWorker();
    void setStatus(std::u16string_view key);
    void toIdle();

    IDialogItems& items_;
    FolderChooser chooser_;
    const dataio::icons::FolderIconContext& context_;
    IReportList* list_ = nullptr;
    platform::window::WindowHandle window_;
    DialogStrings strings_{u"DLG_SAVE"};
    SectionTexts texts_{strings_};
    std::u16string title_;
    std::u16string guideFormat_;

    std::int64_t pointTime_ = 0;
    RestorePointList points_;
    _DUVA_TASK_DATA task_;
    CSyncManager* engine_ = nullptr;

    std::vector<Row> rows_;
    std::int32_t cannotCount_ = 0;
    std::u16string destination_;
    bool extracting_ = false;
    bool stopRequested_ = false;
    bool stoppedByPower_ = false;
};
