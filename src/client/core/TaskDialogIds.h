/*
 * Gives the task dialog's controls the names by which its logic reads, fills, shows and enables
 * them.
 */
#pragma once
// The controls of the task dialog (template 210).
#include <cstdint>

namespace task_dialog {

// Each value must be unique and equal the control's number in the template, or a call reaches the
// wrong control.
enum : std::int32_t {
    IDC_TASKNAME = 1178,
    IDC_DATA_TYPE = 1284,
    IDC_TRANSFER_TYPE = 1285,
    IDC_FOLDER1 = 1189,
    IDC_FOLDER2 = 1190,
    IDC_CHOOSE1 = 1191,
    IDC_CHOOSE2 = 1192,
    IDC_DIRECTION = 1188,
    IDC_ICON1 = 1180,
    IDC_ICON2 = 1181,
    IDC_MAIL_PICTURE1 = 1395,
    IDC_MAIL_PICTURE2 = 1396,
    // Of these three, only the arrow of the current direction index is shown.
    IDC_ARROW_1_TO_2 = 1197,    // direction index 0
    IDC_ARROW_2_TO_1 = 1198,    // index 1
    IDC_ARROW_BOTH = 1199,      // index 2
    IDC_NAME1 = 1182,           // last path component of Folder 1
    IDC_PATH1 = 1183,
    IDC_NAME2 = 1184,
    IDC_PATH2 = 1185,
    IDC_LABEL_TASKNAME = 1175,
    IDC_LABEL_FOLDER1 = 1194,
    IDC_LABEL_DIRECTION = 1195,
    IDC_LABEL_FOLDER2 = 1196,
    IDC_LABEL_DATA_TYPE = 1235,
    IDC_LABEL_TRANSFER_TYPE = 1236,
    IDC_OPTION = 1121,
    IDC_OK = 1176,
    IDC_CANCEL = 1177,
    IDC_FOOTER_MIDDLE = 1193,
};

} // namespace task_dialog
