#pragma once
// The mail filter page of the options sheet: subject, senders and the date bounds, each
// field enabled only while its filter is on.
#include <cstdint>

#include "client/core/OptionFilters.h"
#include "ui/core/IDialogItems.h"

class OptionEmailPageModel {
public:
    explicit OptionEmailPageModel(IDialogItems& items) : items_(items) {}

    void setFilter(const MailFilter& filter) { filter_ = filter; }
    void initUI();
    void onCommand(std::int32_t id);
    // Leaving the subject or the sender field: the fields are read and shown again.
    void onEditKillFocus();
    MailFilter getFilter() const;

private:
    void show();
    void enable();

    IDialogItems& items_;
    MailFilter filter_;
};
