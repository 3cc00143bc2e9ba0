#pragma once
// The overwrite question's logic: the texts of both items by both-ways or one-way, the one
// icon both blocks show, and what its buttons leave as the answer.
#include <cstdint>
#include <map>
#include <string>

#include "client/core/ConflictAnswer.h"
#include "client/core/ConflictItemFacts.h"
#include "dataio/icons/FolderIconContext.h"
#include "engine/interfaces/ConflictRecords.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/IDialogItems.h"

class OverwriteDlgModel {
public:
    enum : std::int32_t {
        IDC_DESC = 1127,
        IDC_TASK = 1142,
        IDC_SOURCE_NAME = 1128,
        IDC_SOURCE_LOCATION = 1135,
        IDC_SOURCE_SIZE = 1130,
        IDC_SOURCE_DATE = 1131,
        IDC_SOURCE_ICON = 1140,
        IDC_TARGET_NAME = 1136,
        IDC_TARGET_LOCATION = 1139,
        IDC_TARGET_SIZE = 1137,
        IDC_TARGET_DATE = 1138,
        IDC_TARGET_ICON = 1141,
        IDC_DOFORALL = 1070,
        IDC_OVERWRITE = 1071,
        IDC_SKIP = 1134,
    };

    OverwriteDlgModel(IDialogItems& items, const dataio::icons::FolderIconContext& context);

    // Before the dialog opens: the label texts (loadUIStrings), then the values and the icon.
    // A path without a location gives its failure (logged) and leaves the later values out.
    HRESULT setDlgInfo(const _DUVA_OVERWRITE_CONFLICT& record);
    // The label texts by both-ways or one-way, in order; stops at the first key that cannot
    // be read.
    HRESULT loadUIStrings();
    // Once the controls exist: the thirteen texts, close blocked.
    void initDialog();
    void onCommand(std::int32_t id);
    void onCancel();

    const std::u16string& title() const { return title_; }
    // The text built for a control (empty when none).
    std::u16string text(std::int32_t id) const;
    ConflictIcon icon() const { return icon_; }
    const std::u16string& iconPath() const { return iconPath_; }
    const ConflictAnswer& answer() const { return answer_; }

private:
    HRESULT appendBlock(const std::u16string& path, std::uint64_t size, std::int64_t time, std::int32_t nameId,
                        std::int32_t locationId, std::int32_t sizeId, std::int32_t dateId);

    IDialogItems& items_;
    const dataio::icons::FolderIconContext& context_;
    DialogStrings strings_{u"DLG_CONFIRM"};
    std::int32_t bothWays_ = 0;
    std::u16string title_;
    std::map<std::int32_t, std::u16string> texts_;
    ConflictIcon icon_ = ConflictIcon::None;
    std::u16string iconPath_;
    ConflictAnswer answer_;
};
