#pragma once
// The preview window's logic: it starts a preview of the enabled tasks, lists every planned
// operation under its task with the pair id as the row's data, counts what the previewed sync
// did, moves the row marks as the engine reports pairs, and stops, releases and closes by the
// window's state. It is the window's CInterface: the engine posts to the window's handle, and
// the window hands the messages here.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/core/SectionTexts.h"
#include "engine/interfaces/Interface.h"
#include "platform/window/Message.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/IDialogItems.h"
#include "ui/core/IReportList.h"

class CSyncManager;
class IPreviewHost;

class PreviewDlgModel : public CInterface {
public:
    enum : std::int32_t {
        IDC_LIST = 1260,
        IDC_SUMMARY = 1041,
        IDC_PROGRESS = 1205,
        IDC_GUIDE = 1277,
        IDC_STATUS = 1336,
        IDC_LEGEND_SUCCESS = 1286,
        IDC_LEGEND_ONGOING = 1287,
        IDC_LEGEND_FAILED = 1288,
        IDC_LEGEND_SKIP = 1351,
        IDC_START = 1191,
        IDC_FOOTER_MIDDLE = 1121,
    };
    // Row marks: indexes of the list's images.
    enum Mark : std::int32_t { MARK_NONE = -1, MARK_TICKED = 0, MARK_UNTICKED, MARK_PROCESSING, MARK_DONE,
                               MARK_FAILED, MARK_SKIPPED };
    // Columns of the operations list; column 0 is hidden.
    enum : std::int32_t { COL_DATA = 0, COL_TASK, COL_OPERATION, COL_NAME, COL_SOURCE, COL_TARGET };
    // Rows and columns of the summary.
    enum : std::int32_t { SUM_CREATE = 0, SUM_DELETE, SUM_OVERWRITE, SUM_TOTAL };
    // Successful, failed and skipped add up to the planned count once the previewed sync is done.
    enum : std::int32_t { SUM_COL_OPERATION = 0, SUM_COL_SUCCESS, SUM_COL_FAILED, SUM_COL_SKIPPED, SUM_COL_PLANNED };
    // The row data of a task row.
    static constexpr std::int64_t kTaskRowData = -1;

    enum class State { Previewing, Reviewing, Syncing, Done };

    using DeleteAsker = std::function<void(_DUVA_DELETE_CONFLICT*)>;
    using OverwriteAsker = std::function<void(_DUVA_OVERWRITE_CONFLICT*)>;

    PreviewDlgModel(IDialogItems& items, IPreviewHost& host);
    // A window that goes while its run goes on stops the run first: the engine must not call
    // a window that is gone.
    ~PreviewDlgModel() override;
    // Stops the preview or previewed sync that runs, without asking; the window calls it when
    // it goes.
    void stopRun();

    // The window the engine posts to and that owns the message boxes.
    void setWindow(platform::window::WindowHandle window) { window_ = window; }
    // How a conflict question of the previewed sync is asked (on the worker's thread).
    void setConflictAskers(DeleteAsker askDelete, OverwriteAsker askOverwrite);

    // Every text of the section, in order; stops at the first key that cannot be read.
    HRESULT loadUIStrings();
    // Once the controls exist: texts, lists, the waiting state; then starts the preview.
    // A refused start is shown and leaves a window that only closes.
    void initDialog(IReportList& operations, IReportList& summary);

    // A message posted to the window.
    void onMessage(const platform::window::Message& msg);
    // Start/Stop.
    void onCommand(std::int32_t id);
    // A click on a cell of the operations list.
    void onListClick(std::int32_t row, std::int32_t column);
    // The close box: stops what runs (after asking) and releases the previewed tasks.
    void onCancel();

    // CInterface
    platform::window::WindowHandle getWindowHandle() override { return window_; }
    HRESULT showPreviewResult(std::int32_t success, std::uint32_t creates, std::uint32_t deletes,
                              std::uint32_t overwrites) override;
    HRESULT updatePreviewProgress(_DUVA_PAIR_PROGRESS progress) override;
    HRESULT addPreviewTasks(TaskContextList* tasks) override;
    HRESULT finishPreviewedSync(std::int32_t success) override;
    HRESULT addPreviewPairs(SyncPairList* pairs) override;
    HRESULT confirmPreviewDelete(_DUVA_DELETE_CONFLICT* conflict) override;
    HRESULT confirmPreviewOverwrite(_DUVA_OVERWRITE_CONFLICT* conflict) override;

    State state() const { return state_; }
    // The wait cursor shows while the preview runs.
    bool busy() const { return busy_; }
    bool startMode() const { return startMode_; }
    // The row of a pair, -1 for none.
    std::int32_t rowOf(std::uint32_t pairId) const;
    std::int32_t mark(std::int32_t row) const;
    // successful, failed, skipped and planned of a summary row.
    std::uint32_t counter(std::int32_t summaryRow, std::int32_t summaryColumn) const;
    const std::u16string& title() const { return title_; }

private:
    struct Row {
        bool item = false;
        std::uint32_t pairId = 0;
        std::int32_t mark = MARK_NONE;
        bool createsFolder = false;
        std::int32_t folderRow = -1;  // the row of the folder to create that holds it, if any
        std::int32_t kind = -1;       // the summary row of its operation
    };

    const std::u16string& text(std::u16string_view key) const;
    // The rows of a pair list, in the order the previewed sync reaches them: a folder to create
    // before what goes into it, a folder to delete after what it holds.
    void addPairs(SyncPairList& pairs, std::int32_t folderRow);
    void addPairRow(const _DUVA_SYNC_PAIR& pair, const char16_t* key, std::int32_t kind, std::int32_t folderRow);
    bool inside(std::int32_t row, std::int32_t folderRow) const;
    void setMark(std::int32_t row, std::int32_t mark);
    // One step of the processing mark's walk: an unticked row on the way is skipped, the first
    // ticked one takes the mark and ends the walk (true).
    bool walkProcessingMark(std::int32_t row);
    void setStatus(std::u16string_view key);
    void showCounter(std::int32_t summaryRow, std::int32_t summaryColumn);
    // One more in the column of the kind's row and of the Total row.
    void count(std::int32_t kind, std::int32_t summaryColumn);
    void onFinishPreview();
    void start();
    void stop();
    void onPowerEvent(std::uintptr_t event);
    void close();
    void holdWorker();
    void releaseWorker();
    CSyncManager& engine();

    IDialogItems& items_;
    IPreviewHost& host_;
    IReportList* list_ = nullptr;
    IReportList* summary_ = nullptr;
    platform::window::WindowHandle window_;
    DialogStrings strings_{u"DLG_PREVIEW"};
    SectionTexts texts_{strings_};
    std::u16string title_;
    DeleteAsker askDelete_;
    OverwriteAsker askOverwrite_;

    std::vector<Row> rows_;
    std::map<std::uint32_t, std::int32_t> rowOfPair_;
    // successful, failed, skipped, planned per summary row
    std::array<std::array<std::uint32_t, 4>, 4> counters_{};
    State state_ = State::Previewing;
    bool busy_ = false;
    bool startMode_ = true;
    bool somethingSelected_ = true;
    bool stopRequested_ = false;
    bool stoppedByPower_ = false;
};
