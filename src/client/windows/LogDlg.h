#pragma once
// The log viewer (template 157, section DLG_LOG): a task's log, read-only, at its last line,
// with Clear and Close. Its logic is LogDlgModel.
#include "client/core/LogDlgModel.h"
#include "ui/qt/KavoBaseDlg.h"

class CLogView;

class CLogDlg : public CKavoBaseDlg {
    Q_OBJECT
public:
    explicit CLogDlg(QWidget* parent = nullptr, LogDlgModel::TickSource ticks = {});
    static const DialogDef& definition();

    // Before the window opens: the task whose log shows (its name guards Clear).
    void setMember(std::int32_t taskNo, std::u16string taskName) { model_.setMember(taskNo, std::move(taskName)); }
    const LogDlgModel& model() const { return model_; }
    CLogView* view() const;

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int) override { model_.onCommand(id); }
    void paintEvent(QPaintEvent* event) override;

private:
    LogDlgModel model_;
};
