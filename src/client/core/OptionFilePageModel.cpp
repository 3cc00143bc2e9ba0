/*
 * Moves a file filter between its record and the controls of its page. The record fills the
 * controls through initUI; from then on the controls hold the current state, so the enabling is
 * worked out from the boxes and getFilter reads everything back from them. A click on a box leaves
 * the stored record as it is.
 */
#include "client/core/OptionFilePageModel.h"

#include "client/core/OptionIds.h"
#include "common/records/TaskData.h"

using namespace option_dialog;

namespace {

constexpr DateFilterIds kDates{IDC_FILE_DATE_FILTER, IDC_FILE_FROM, IDC_FILE_FROM_DATE, IDC_FILE_TO, IDC_FILE_TO_DATE};

struct AttributeBox {
    std::int32_t id;
    std::int32_t bit;
};
constexpr AttributeBox kAttributes[] = {
    {IDC_FILE_READONLY, TASK_ATTRIB_READONLY},
    {IDC_FILE_HIDDEN, TASK_ATTRIB_HIDDEN},
    {IDC_FILE_SYSTEM, TASK_ATTRIB_SYSTEM},
};

} // namespace

void OptionFilePageModel::initUI() { show(); }

void OptionFilePageModel::show() {
    items_.setCheck(IDC_FILE_NAME_FILTER, filter_.nameFilterOn ? 1 : 0);
    items_.setItemText(IDC_FILE_PATTERNS, filter_.patterns);
    items_.setCheck(IDC_FILE_ATTRIB_FILTER, filter_.attributeFilterOn ? 1 : 0);
    const bool validMask = filter_.attributeMask >= 1 && filter_.attributeMask <= 7;
    for (const AttributeBox& box : kAttributes)
        items_.setCheck(box.id, validMask && (filter_.attributeMask & box.bit) ? 1 : 0);
    showDateFilter(items_, kDates, filter_.dates);
    // Comes last because it reads the boxes set above.
    enable();
}

void OptionFilePageModel::enable() {
    items_.enableItem(IDC_FILE_PATTERNS, items_.check(IDC_FILE_NAME_FILTER) != 0);
    const bool attributes = items_.check(IDC_FILE_ATTRIB_FILTER) != 0;
    for (const AttributeBox& box : kAttributes) items_.enableItem(box.id, attributes);
    enableDateFilter(items_, kDates);
}

void OptionFilePageModel::onCommand(std::int32_t) { enable(); }

void OptionFilePageModel::onPatternsKillFocus() {
    // Reading before showing keeps what was typed; show() alone would put the older record back.
    filter_ = getFilter();
    show();
}

FileFilter OptionFilePageModel::getFilter() const {
    FileFilter f;
    f.nameFilterOn = items_.check(IDC_FILE_NAME_FILTER);
    f.patterns = items_.itemText(IDC_FILE_PATTERNS);
    f.attributeFilterOn = items_.check(IDC_FILE_ATTRIB_FILTER);
    // The boxes are read even while their filter is off, so a choice survives switching the filter
    // off.
    for (const AttributeBox& box : kAttributes)
        if (items_.check(box.id)) f.attributeMask |= box.bit;
    f.dates = readDateFilter(items_, kDates);
    return f;
}
