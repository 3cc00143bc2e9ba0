#pragma once
// The logic of the sharing server's main window, without a window toolkit: the shared folders
// as rows (added without repeats, removed, saved only by Apply or OK), the mail box (cleared,
// disabled and saved off when the mail service is missing), and whether Exit may end the
// program.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error/HResult.h"
#include "platform/fs/MountTable.h"
#include "platform/window/WindowHandle.h"
#include "server/core/ConfigMgr.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/IDialogItems.h"

class ServerMainModel {
public:
    ServerMainModel(IDialogItems& items, CConfigMgr& config, platform::window::WindowHandle owner,
                    platform::fs::MountTable mounts = platform::fs::MountTable::load());

    // The rows and the mail box from Config.dvu; when it cannot be read the mail box is
    // cleared and the rows stay.
    void refill();
    // Without the mail service: the mail box cleared and disabled, and Config.dvu saved with
    // mail sharing off.
    void checkMail(bool installed);
    bool mailInstalled() const { return mailInstalled_; }

    // A chosen folder: refused (false) when it lies on another PC; a row equal to it adds
    // nothing.
    bool addFolder(const std::u16string& path);
    bool isNetworkFolder(const std::u16string& path) const;
    void removeFolder(std::int32_t row);
    const std::vector<std::u16string>& rows() const { return rows_; }
    bool takeRowsChanged();

    // Saves the rows and the mail box: true; a failure is shown and gives false.
    bool applySettings();
    // Whether Exit ends the program: with clients connected only after Yes to the question.
    bool confirmExit(std::size_t connections);
    // The unexpected-error box of a code. The server's boxes bear its own name (DLG_KREL_TITLE).
    void showError(HRESULT hr) const;

private:
    std::u16string caption() const;

    IDialogItems& items_;
    CConfigMgr& config_;
    platform::window::WindowHandle owner_;
    platform::fs::MountTable mounts_;
    DialogStrings strings_;
    std::vector<std::u16string> rows_;
    bool rowsChanged_ = false;
    bool mailInstalled_ = true;
};
