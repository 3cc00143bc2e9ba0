#pragma once
// The filter records the two filter pages of the options sheet exchange with the sheet, and
// the date part they share.
#include <cstdint>
#include <string>

#include "ui/core/IDialogItems.h"

struct DateFilter {
    std::int32_t on = 0;
    std::int32_t lowerOn = 0;
    std::int64_t lowerDate = 0;
    std::int32_t upperOn = 0;
    std::int64_t upperDate = 0;
};

struct FileFilter {
    std::int32_t nameFilterOn = 0;
    std::u16string patterns;
    std::int32_t attributeFilterOn = 0;
    std::int32_t attributeMask = 0;   // 1 read-only, 2 hidden, 4 system
    DateFilter dates;
};

struct MailFilter {
    std::int32_t subjectFilterOn = 0;
    std::u16string subject;
    std::int32_t senderFilterOn = 0;
    std::u16string senders;
    DateFilter dates;
};

// The controls of a page's date part: the filter box, and each bound's box and date field.
struct DateFilterIds {
    std::int32_t filter, from, fromDate, to, toDate;
};

void showDateFilter(IDialogItems& items, const DateFilterIds& ids, const DateFilter& dates);
DateFilter readDateFilter(const IDialogItems& items, const DateFilterIds& ids);
// The bounds' boxes only while the filter is on; each date field only while its box is too.
void enableDateFilter(IDialogItems& items, const DateFilterIds& ids);
