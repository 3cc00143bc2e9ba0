#pragma once
// The options sheet (template 136): three tabs over the filter page of the task's data type,
// the default-action page and the page of other settings. A click on a tab, or Ctrl+Tab and
// Ctrl+Shift+Tab, switches pages. Its logic is OptionsModel.
#include <cstdint>
#include <memory>

#include "client/core/OptionsModel.h"
#include "ui/qt/KavoBaseDlg.h"

class COptionDefaultDialog;
class COptionEmailDialog;
class COptionFileDialog;
class COptionOthersDialog;
class COptionPage;
class COptionTabCtrl;

class COptionDialog : public CKavoBaseDlg {
    Q_OBJECT
public:
    explicit COptionDialog(QWidget* parent = nullptr, OptionsModel::Environment environment = {});
    ~COptionDialog() override;

    static const DialogDef& definition();

    void setDefaultOptions(std::int32_t dataType, std::int32_t taskNo) { model_->setDefaultOptions(dataType, taskNo); }
    void setOptions(std::int32_t dataType, std::int32_t taskNo, const _UI_TASK_OPTIONS& options) {
        model_->setOptions(dataType, taskNo, options);
    }
    // After IDOK.
    const _UI_TASK_OPTIONS& options() const { return model_->options(); }

    OptionsModel& model() { return *model_; }
    COptionTabCtrl* tabs() const;
    // The page shown for tab 0, 1 or 2.
    COptionPage* page(int tab) const;
    // Shows the page of a tab and hides the others.
    void showTab(int tab);

protected:
    HRESULT loadUIStrings() override;
    bool OnInitDialog() override;
    void onCommand(std::int32_t id, int code) override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* event) override;

private:
    COptionFileDialog* filePage_;
    COptionEmailDialog* mailPage_;
    COptionDefaultDialog* defaultPage_;
    COptionOthersDialog* othersPage_;
    std::unique_ptr<OptionsModel> model_;
};
