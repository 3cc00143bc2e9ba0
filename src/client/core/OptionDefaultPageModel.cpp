/*
 * Keeps the default-action flags and their check boxes in step: initUI writes the stored flags to
 * the controls, and onCommand reads a clicked box back and redoes the enabling. setFlags touches
 * no control, so it has to come before initUI.
 */
#include "client/core/OptionDefaultPageModel.h"

#include "client/core/OptionIds.h"

using namespace option_dialog;

void OptionDefaultPageModel::setFlags(std::int32_t useDefaultActions, std::int32_t deleteRedundant,
                                      std::int32_t overwriteNewer, std::int32_t dataType) {
    useDefault_ = useDefaultActions;
    delete_ = deleteRedundant;
    overwrite_ = overwriteNewer;
    dataType_ = dataType;
}

void OptionDefaultPageModel::initUI() {
    items_.setCheck(IDC_DEFAULT_USE, useDefault_ ? 1 : 0);
    items_.setCheck(IDC_DEFAULT_DELETE, delete_ ? 1 : 0);
    items_.setCheck(IDC_DEFAULT_OVERWRITE, !isMail() && overwrite_ ? 1 : 0);
    for (std::int32_t id : {IDC_DEFAULT_OVERWRITE, IDC_DEFAULT_OVERWRITE_DESC}) items_.showItem(id, !isMail());
    enable();
}

// Reads the box and not useDefault_, so initUI sets the checks first. Unchecking it greys the
// dependent boxes but leaves their flags as they are.
void OptionDefaultPageModel::enable() {
    const bool on = items_.check(IDC_DEFAULT_USE) != 0;
    items_.enableItem(IDC_DEFAULT_DELETE, on);
    items_.enableItem(IDC_DEFAULT_OVERWRITE, on && !isMail());
    if (isMail()) items_.enableItem(IDC_DEFAULT_OVERWRITE_DESC, false);
}

void OptionDefaultPageModel::onCommand(std::int32_t id) {
    if (id == IDC_DEFAULT_USE) useDefault_ = items_.check(id) ? 1 : 0;
    else if (id == IDC_DEFAULT_DELETE) delete_ = items_.check(id) ? 1 : 0;
    else if (id == IDC_DEFAULT_OVERWRITE && !isMail()) overwrite_ = items_.check(id) ? 1 : 0;
    enable();
}
