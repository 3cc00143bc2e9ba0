#pragma once
// The restore window's logic: the task's facts, its restore points loaded by a thread of the
// window's own and listed once they arrived, a restore from the chosen point (that point and
// every newer one, newest first) with its progress and the rows of applied points going, Stop,
// Detail (the extract window on the same points), and closing that stops the restore and waits
// for the loader. It is the window's CInterface.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/RestorePointChoice.h"
#include "client/core/SectionTexts.h"
#include "common/records/TaskData.h"
#include "engine/interfaces/Interface.h"
#include "platform/window/Message.h"
#include "platform/window/WorkerThread.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/IDialogItems.h"
#include "ui/core/IReportList.h"

class CSyncManager;

class RestoreDlgModel : public CInterface {
public:
    enum : std::int32_t {
        IDC_LABEL_TASKNAME = 1251,
        IDC_LABEL_DATA_TYPE = 1252,
        IDC_LABEL_TRANSFER = 1352,
        IDC_LABEL_FOLDER1 = 1305,
        IDC_LABEL_FOLDER2 = 1254,
        IDC_TASKNAME = 1265,
        IDC_DATA_TYPE = 1306,
        IDC_TRANSFER = 1353,
        IDC_FOLDER1 = 1307,
        IDC_FOLDER2 = 1308,
        IDC_GUIDE = 1293,
        IDC_LIST = 1009,
        IDC_PROGRESS = 1256,
        IDC_STATUS = 1354,
        IDC_DETAIL = 1310,
        IDC_RESTORE = 1258,
        IDC_FOOTER_MIDDLE = 1257,
    };
    // The loader's list has arrived (posted to the window by the loader thread).
    static constexpr std::uint32_t WM_RESTORE_POINTS_LOADED = platform::window::WM_USER + 200;

    // The facts shown as label and value, label first.
    static constexpr std::pair<std::int32_t, std::int32_t> kFacts[] = {
        {IDC_LABEL_TASKNAME, IDC_TASKNAME}, {IDC_LABEL_DATA_TYPE, IDC_DATA_TYPE}, {IDC_LABEL_TRANSFER, IDC_TRANSFER},
        {IDC_LABEL_FOLDER1, IDC_FOLDER1},   {IDC_LABEL_FOLDER2, IDC_FOLDER2},
    };

    // How the loader reads a task's points (the store's by default).
    using PointLoader = std::function<HRESULT(RestorePointList& points, std::uint32_t taskNo)>;
    // Opens the extract window on the points from the chosen one (newest first).
    using DetailOpener = std::function<void(std::int64_t pointTime, const RestorePointList& points)>;

    explicit RestoreDlgModel(IDialogItems& items, PointLoader loader = {});
    // Stops a restore and waits for the loader, serving messages.
    ~RestoreDlgModel() override;
    // Stops a restore that runs, without asking, and waits for the loader; the window calls
    // it when it goes.
    void stopRun();

    void setTaskInfo(const _DUVA_TASK_DATA& task, CSyncManager& engine, std::uint32_t taskNo);
    void setWindow(platform::window::WindowHandle window) { window_ = window; }
    void setDetailOpener(DetailOpener opener) { openDetail_ = std::move(opener); }

    HRESULT loadUIStrings();
    // Once the controls exist: texts, the list, Detail and Restore disabled; starts the loader.
    void initDialog(IReportList& list);
    void onMessage(const platform::window::Message& msg);
    // Restore/Stop and Detail.
    void onCommand(std::int32_t id);
    void onListClick(std::int32_t row);
    // Esc and the close box: a restore is stopped first, the loader waited for.
    void onCancel();
    // Waits for the loader while serving the window thread's messages.
    void waitForLoader();

    // CInterface
    platform::window::WindowHandle getWindowHandle() override { return window_; }
    HRESULT updateRestoreProgress(std::int32_t position) override;
    // The loader thread's body: reads the points privately and posts them to the window.
    HRESULT loadRestorePoints() override;
    HRESULT finishRestore(std::int32_t success) override;
    // The row of an applied point goes. A time whose high half is 0 may stand for any point
    // whose low half it equals (the message carries 32 bits).
    HRESULT removeRestorePointItem(std::int64_t pointTime) override;

    const _DUVA_TASK_DATA& task() const { return task_; }
    CSyncManager* engine() const { return engine_; }
    bool loaded() const { return loaded_; }
    bool restoring() const { return restoring_; }
    std::int32_t selectedRow() const { return selected_; }
    const RestorePointList& points() const { return points_; }
    const std::u16string& title() const { return title_; }
    // The guide's font for the UI-string file that string resource 170 names.
    enum class GuideFont { LargeBold, MediumBold, Light };
    static GuideFont guideFont(std::u16string_view uiFile, std::int32_t dpiY);
    // Where a fact's value begins: after the label's text and a gap of 8 pixels, scaled.
    static std::int32_t valueLeft(std::int32_t labelLeft, std::int32_t labelTextWidth, std::int32_t dpiX);

private:
    struct Row {
        RestorePointKey key;
    };

    const std::u16string& text(std::u16string_view key) const;
    void fillRows(RestorePointList points);
    void select(std::int32_t row);
    void restore();
    void stop();
    void detail();
    void onPowerEvent(std::uintptr_t event);
    void holdWorker();
    void setStatus(std::u16string_view key);

    IDialogItems& items_;
    PointLoader loader_;
    IReportList* list_ = nullptr;
    platform::window::WindowHandle window_;
    DialogStrings strings_{u"DLG_RESTORE"};
    SectionTexts texts_{strings_};
    std::u16string title_;
    DetailOpener openDetail_;

    _DUVA_TASK_DATA task_;
    CSyncManager* engine_ = nullptr;
    std::uint32_t taskNo_ = 0;

    RestorePointList points_;          // oldest first, as loaded
    std::vector<Row> rows_;            // the listed points, in row order
    RestorePointList applying_;        // what the running restore applies, in its order
    std::int32_t selected_ = -1;
    bool loaded_ = false;
    bool restoring_ = false;
    bool startMode_ = true;
    bool stopRequested_ = false;
    bool stoppedByPower_ = false;

    // The loader's hand-over: written by the loader, taken by the window thread.
    std::mutex handOverMutex_;
    std::unique_ptr<RestorePointList> handOver_;
    platform::window::WorkerThread loaderThread_;
};
