#pragma once
// The folder browser (template 240): its controls and its types.
#include <cstdint>

namespace browser_dialog {

enum : std::int32_t {
    IDC_TREE = 1271,
    IDC_DESCRIPTION = 1299,
    IDC_OK = 1272,
    IDC_CANCEL = 1273,
    IDC_FOOTER_MIDDLE = 1274,
    IDC_FOLDER_NAME = 1275,     // the folder chooser's typed name
};

} // namespace browser_dialog

enum : std::int32_t {
    BROWSER_LOCAL_MAIL = 0,     // this PC's mail stores and their folders
    BROWSER_REMOTE_FILES = 1,   // a sharing server's shared folders
    BROWSER_REMOTE_MAIL = 2,    // a sharing server's mail stores
    BROWSER_LOCAL_FOLDERS = 3,  // the folder chooser: this PC's file system
};
