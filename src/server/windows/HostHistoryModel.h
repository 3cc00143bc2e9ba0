#pragma once
// The logic of the server's Options dialog, without a window toolkit: the trusted hosts (one
// row each, removable), the port (a new non-zero value is taken with the restart notice, shown
// once per value), and start at logon. OK saves Config.dvu and the start-at-logon entry; a
// save that fails is shown and the dialog stays open, so a host the user removed is never left
// trusted behind a closed dialog. Cancel changes nothing.
#include <cstdint>
#include <string>

#include "platform/error/HResult.h"
#include "platform/window/WindowHandle.h"
#include "server/core/ConfigMgr.h"
#include "ui/core/DialogStrings.h"
#include "ui/core/IDialogItems.h"

class HostHistoryModel {
public:
    HostHistoryModel(IDialogItems& items, CConfigMgr& config, platform::window::WindowHandle owner);

    // Loads the configuration: the port (6796 when it cannot be read, and nothing else), the
    // rows and the start-at-logon box.
    void initDialog();
    // The rows: one per trusted host in stored order.
    void fillHostList(const _DUVA_SERVER_CONFIG& config);
    const HostItemList& rows() const { return rows_; }
    // Rows were replaced or removed since the last call.
    bool takeRowsChanged();

    void onRemove(std::int32_t selectedRow);
    // The port field: a non-zero number other than the port in force becomes the port, with
    // the restart notice. An empty field or 0 keeps the port.
    void checkPortChange();
    // Saves and ends with IDOK; a failed save is shown and the dialog stays (false).
    bool onOK();
    void onCancel();

    std::int32_t port() const { return port_; }

private:
    void showText(std::u16string_view text, std::u16string_view caption, std::uint32_t type) const;

    IDialogItems& items_;
    CConfigMgr& config_;
    platform::window::WindowHandle owner_;
    DialogStrings strings_;
    HostItemList rows_;
    bool rowsChanged_ = false;
    std::int32_t port_ = DEFAULT_SERVER_PORT;
};
