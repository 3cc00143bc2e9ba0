/*
 * Builds the texts of the overwrite question before its dialog opens and passes them to the
 * controls once they exist. setDlgInfo loads the labels for the record's direction into texts_,
 * picks the path for the icon and appends each item's values to its labels. initDialog then copies
 * texts_ to the controls, and onCommand passes answer_ on to be filled. Labels are assigned while
 * values are appended, so loading the labels again afterwards would wipe the values.
 */
#include "client/core/OverwriteDlgModel.h"

#include "common/log/DebugLog.h"
#include "platform/window/PromptService.h"

namespace pw = platform::window;

namespace {
constexpr const char16_t* kMethod = u" (COverwriteDlg::setDlgInfo)";
} // namespace

OverwriteDlgModel::OverwriteDlgModel(IDialogItems& items, const dataio::icons::FolderIconContext& context)
    : items_(items), context_(context) {}

HRESULT OverwriteDlgModel::loadUIStrings() {
    const bool both = bothWays_ != 0;
    // Id 0 stands for the window title, which goes to title_ and not into texts_.
    const std::pair<std::int32_t, const char16_t*> keys[] = {
        {0, u"DLG_CONFIRM_OVERWRITE_TITLE"},
        {IDC_DESC, both ? u"DLG_CONFIRM_OVERWRITE_DESC_BIWAY" : u"DLG_CONFIRM_OVERWRITE_DESC_ONEWAY"},
        {IDC_TASK, u"DLG_CONFIRM_TASKNAME"},
        {IDC_SOURCE_NAME, both ? u"DLG_CONFIRM_OVERWRITE_NEW" : u"DLG_CONFIRM_OVERWRITE_SOURCE"},
        {IDC_SOURCE_LOCATION, u"DLG_CONFIRM_FILE_LOCATION"},
        {IDC_SOURCE_SIZE, u"DLG_CONFIRM_SIZE"},
        {IDC_SOURCE_DATE, u"DLG_CONFIRM_DATE_MODIFIED"},
        {IDC_TARGET_NAME, both ? u"DLG_CONFIRM_OVERWRITE_OLD" : u"DLG_CONFIRM_OVERWRITE_TARTET"},
        {IDC_TARGET_LOCATION, u"DLG_CONFIRM_FILE_LOCATION"},
        {IDC_TARGET_SIZE, u"DLG_CONFIRM_SIZE"},
        {IDC_TARGET_DATE, u"DLG_CONFIRM_DATE_MODIFIED"},
        {IDC_DOFORALL, u"DLG_CONFIRM_DOFORALL"},
        {IDC_OVERWRITE, u"DLG_CONFIRM_OVERWRITE_BTN_OVERWRITE"},
        {IDC_SKIP, u"DLG_CONFIRM_BUTTON_SKIP"},
    };
    for (const auto& [id, key] : keys) {
        std::u16string text;
        RETURN_IF_FAILED(u" (COverwriteDlg::loadUIStrings)", strings_.getUIString(key, text));
        if (id == 0)
            title_ = text;
        else
            texts_[id] = text;
    }
    return S_OK;
}

HRESULT OverwriteDlgModel::appendBlock(const std::u16string& path, std::uint64_t size, std::int64_t time,
                                       std::int32_t nameId, std::int32_t locationId, std::int32_t sizeId,
                                       std::int32_t dateId) {
    ConflictItemFacts facts;
    HRESULT hr = describeConflictItem(path, size, time, u'/', facts);
    // The name is appended before the result is checked, so a failure further on still leaves
    // whatever name was found.
    texts_[nameId] += facts.name;
    RETURN_IF_FAILED(kMethod, hr);
    texts_[locationId] += facts.location;
    texts_[sizeId] += facts.size;
    texts_[dateId] += facts.date;
    return S_OK;
}

HRESULT OverwriteDlgModel::setDlgInfo(const _DUVA_OVERWRITE_CONFLICT& record) {
    // loadUIStrings chooses its keys by this flag, so it has to be set first.
    bothWays_ = record.bothWays;
    texts_.clear();
    // A label that cannot be read does not stop the question: its value is then appended to an
    // empty text.
    loadUIStrings();
    texts_[IDC_TASK] += u": " + record.taskName;
    // The source's path is preferred for the icon, and the target's is taken when the source is a
    // network path. When both are, no icon is shown.
    if (!isNetworkPath(context_, record.sourcePath)) {
        icon_ = ConflictIcon::Path;
        iconPath_ = record.sourcePath;
    } else if (!isNetworkPath(context_, record.targetPath)) {
        icon_ = ConflictIcon::Path;
        iconPath_ = record.targetPath;
    } else {
        icon_ = ConflictIcon::None;
        iconPath_.clear();
    }
    // A failure in the source block returns here, and the target's labels then stay without
    // values.
    RETURN_IF_FAILED(kMethod, appendBlock(record.sourcePath, record.sourceSize, record.sourceTime, IDC_SOURCE_NAME,
                                          IDC_SOURCE_LOCATION, IDC_SOURCE_SIZE, IDC_SOURCE_DATE));
    return appendBlock(record.targetPath, record.targetSize, record.targetTime, IDC_TARGET_NAME, IDC_TARGET_LOCATION,
                       IDC_TARGET_SIZE, IDC_TARGET_DATE);
}

std::u16string OverwriteDlgModel::text(std::int32_t id) const {
    auto it = texts_.find(id);
    return it == texts_.end() ? std::u16string() : it->second;
}

void OverwriteDlgModel::initDialog() {
    for (const auto& [id, text] : texts_) items_.setItemText(id, text);
    items_.setCloseBlocked(true);
}

void OverwriteDlgModel::onCommand(std::int32_t id) {
    onConflictCommand(items_, ConflictButtons{IDC_OVERWRITE, IDC_SKIP, IDC_DOFORALL}, id, answer_);
}

void OverwriteDlgModel::onCancel() { items_.endDialog(pw::IDCANCEL); }
