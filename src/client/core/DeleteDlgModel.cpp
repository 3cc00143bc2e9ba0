/*
 * Prepares a delete question from one record, fills the dialog's items and keeps the answer.
 * setDlgInfo has to run before initDialog, because the labels, the picture and the date line
 * depend on the stored record and data type. Clicks pass through onConflictCommand, which updates
 * answer_ and ends the dialog for Delete and Skip; the caller reads the answer afterwards.
 */
#include "client/core/DeleteDlgModel.h"

#include "common/log/DebugLog.h"
#include "common/records/TaskData.h"
#include "platform/window/PromptService.h"

namespace pw = platform::window;

DeleteDlgModel::DeleteDlgModel(IDialogItems& items, const dataio::icons::FolderIconContext& context)
    : items_(items), context_(context) {}

HRESULT DeleteDlgModel::setDlgInfo(const _DUVA_DELETE_CONFLICT& record) {
    record_ = record;
    dataType_ = record.dataType;
    taskText_ = u": " + record.taskName;
    if (dataType_ == DATA_TYPE_FILE) {
        icon_ = isNetworkPath(context_, record.path) ? ConflictIcon::Network : ConflictIcon::Path;
        iconPath_ = record.path;
    } else {
        icon_ = ConflictIcon::MailPicture;
    }
    // Cleared first, because describeConflictItem returns early for a path without a separator and
    // would leave the last item's location, size and date in place.
    facts_ = {};
    HRESULT hr = describeConflictItem(record.path, record.size, record.time, itemSeparator(dataType_), facts_);
    return LOG_IF_FAILED(u" (CDeleteDlg::setDlgInfo)", hr);
}

HRESULT DeleteDlgModel::loadUIStrings() {
    const bool mail = dataType_ == DATA_TYPE_EMAIL;
    struct Line {
        std::int32_t id;  // 0: the window title
        const char16_t* key;
        const std::u16string* value;
    };
    const Line lines[] = {
        {0, mail ? u"DLG_CONFIRM_DEL_EMAIL_TITLE" : u"DLG_CONFIRM_DEL_TITLE", nullptr},
        {IDC_DESC, mail ? u"DLG_CONFIRM_DEL_DESC_EMAIL" : u"DLG_CONFIRM_DEL_DESC", nullptr},
        {IDC_NAME, mail ? u"DLG_CONFIRM_DEL_EMAIL_NAME" : u"DLG_CONFIRM_DEL_FILE_NAME", &facts_.name},
        {IDC_DATE, mail ? u"DLG_CONFIRM_DATE_RECEIVED" : u"DLG_CONFIRM_DATE_MODIFIED", &facts_.date},
        {IDC_TASK, u"DLG_CONFIRM_TASKNAME", &taskText_},
        {IDC_LOCATION, u"DLG_CONFIRM_FILE_LOCATION", &facts_.location},
        {IDC_SIZE, u"DLG_CONFIRM_SIZE", &facts_.size},
        {IDC_DOFORALL, u"DLG_CONFIRM_DOFORALL", nullptr},
        {IDC_DELETE, u"DLG_CONFIRM_DEL_BTN_DELETE", nullptr},
        {IDC_SKIP, u"DLG_CONFIRM_BUTTON_SKIP", nullptr},
    };
    for (const Line& line : lines) {
        std::u16string text;
        // On a failure the lines before this one are already in the dialog and the later ones keep
        // what they had.
        RETURN_IF_FAILED(u" (CDeleteDlg::loadUIStrings)", strings_.getUIString(line.key, text));
        // The value brings its own ": ", so a label reading "Size" and 12345 bytes give "Size: 12
        // KB".
        if (line.value) text += *line.value;
        if (line.id == 0)
            title_ = text;
        else
            items_.setItemText(line.id, text);
    }
    return S_OK;
}

void DeleteDlgModel::initDialog() {
    items_.setCloseBlocked(true);
    // A failure here does not stop the set-up: the pictures and the date line are still arranged.
    loadUIStrings();
    const bool files = dataType_ == DATA_TYPE_FILE;
    // Exactly one of the two picture controls shows, by the same test that chose icon_ in
    // setDlgInfo.
    items_.showItem(IDC_ICON, files);
    items_.showItem(IDC_MAIL, !files);
    // Hides the date line for a folder, after loadUIStrings has given it its text.
    if (record_.folder != 0) items_.showItem(IDC_DATE, false);
}

void DeleteDlgModel::onCommand(std::int32_t id) {
    onConflictCommand(items_, ConflictButtons{IDC_DELETE, IDC_SKIP, IDC_DOFORALL}, id, answer_);
}

void DeleteDlgModel::onCancel() { items_.endDialog(pw::IDCANCEL); }
