#pragma once
// The file filter page of the options sheet: file-name patterns, the attribute mask and the
// date bounds, each part's fields enabled only while its filter is on.
#include <cstdint>

#include "client/core/OptionFilters.h"
#include "ui/core/IDialogItems.h"

class OptionFilePageModel {
public:
    explicit OptionFilePageModel(IDialogItems& items) : items_(items) {}

    void setFilter(const FileFilter& filter) { filter_ = filter; }
    // The page's fields into its controls (a mask of 1 to 7 sets its boxes, any other none).
    void initUI();
    // A box clicked: the enabling follows.
    void onCommand(std::int32_t id);
    // Leaving the pattern field: the fields are read and shown again.
    void onPatternsKillFocus();
    // The page's fields as its controls hold them.
    FileFilter getFilter() const;

private:
    void show();
    void enable();

    IDialogItems& items_;
    FileFilter filter_;
};
