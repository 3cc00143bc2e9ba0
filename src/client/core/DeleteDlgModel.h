#pragma once
// The delete question's logic: which texts, icon and lines it shows for a delete record, and
// what its buttons leave as the answer. The dialog (CDeleteDlg) shows it; the answer goes into
// the record through applyConflictAnswer.
#include <cstdint>
#include <string>

#include "client/core/ConflictAnswer.h"
#include "client/core/ConflictItemFacts.h"
#include "dataio/icons/FolderIconContext.h"
#include "engine/interfaces/ConflictRecords.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/IDialogItems.h"

class DeleteDlgModel {
public:
    enum : std::int32_t {
        IDC_DESC = 1145,
        IDC_TASK = 1146,
        IDC_NAME = 1147,
        IDC_LOCATION = 1148,
        IDC_SIZE = 1149,
        IDC_DATE = 1150,
        IDC_ICON = 1151,
        IDC_DOFORALL = 1064,
        IDC_DELETE = 1083,
        IDC_SKIP = 1072,
        IDC_MAIL = 1398,
    };

    // `context` tells network paths (kept by reference).
    DeleteDlgModel(IDialogItems& items, const dataio::icons::FolderIconContext& context);

    // Before the dialog opens: the value texts and the icon. A path without a location gives
    // its failure (logged); the question is asked all the same.
    HRESULT setDlgInfo(const _DUVA_DELETE_CONFLICT& record);
    // The texts by data type, in order; stops at the first key that cannot be read.
    HRESULT loadUIStrings();
    // Once the controls exist: close blocked, texts, which picture shows, the date line.
    void initDialog();
    // Delete, Skip and the do-for-all box.
    void onCommand(std::int32_t id);
    // Esc.
    void onCancel();

    const std::u16string& title() const { return title_; }
    ConflictIcon icon() const { return icon_; }
    // The path whose icon shows (ConflictIcon::Path).
    const std::u16string& iconPath() const { return iconPath_; }
    bool iconIsFolder() const { return record_.folder != 0; }
    const ConflictAnswer& answer() const { return answer_; }
    std::int32_t dataType() const { return dataType_; }

private:
    IDialogItems& items_;
    const dataio::icons::FolderIconContext& context_;
    DialogStrings strings_{u"DLG_CONFIRM"};
    _DUVA_DELETE_CONFLICT record_;
    std::int32_t dataType_ = 1;
    std::u16string taskText_;
    ConflictItemFacts facts_;
    std::u16string title_;
    ConflictIcon icon_ = ConflictIcon::None;
    std::u16string iconPath_;
    ConflictAnswer answer_;
};
