/*
 * Copies a date filter between its record and a page's controls, and derives from the boxes which
 * of these controls are enabled.
 */
#include "client/core/OptionFilters.h"

void showDateFilter(IDialogItems& items, const DateFilterIds& ids, const DateFilter& dates) {
    items.setCheck(ids.filter, dates.on ? 1 : 0);
    items.setCheck(ids.from, dates.lowerOn ? 1 : 0);
    items.setItemTime(ids.fromDate, dates.lowerDate);
    items.setCheck(ids.to, dates.upperOn ? 1 : 0);
    items.setItemTime(ids.toDate, dates.upperDate);
    // Must follow the setCheck calls, whose boxes it reads.
    enableDateFilter(items, ids);
}

DateFilter readDateFilter(const IDialogItems& items, const DateFilterIds& ids) {
    DateFilter dates;
    dates.on = items.check(ids.filter);
    dates.lowerOn = items.check(ids.from);
    dates.lowerDate = items.itemTime(ids.fromDate);
    dates.upperOn = items.check(ids.to);
    dates.upperDate = items.itemTime(ids.toDate);
    return dates;
}

void enableDateFilter(IDialogItems& items, const DateFilterIds& ids) {
    const bool on = items.check(ids.filter) != 0;
    items.enableItem(ids.from, on);
    items.enableItem(ids.to, on);
    // With the filter on and only the lower bound ticked, the first date field is enabled and the
    // second is not.
    items.enableItem(ids.fromDate, on && items.check(ids.from) != 0);
    items.enableItem(ids.toDate, on && items.check(ids.to) != 0);
}
