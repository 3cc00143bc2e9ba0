/*
 * Keeps a working copy of the trusted hosts and the port while the dialog is open and writes it to
 * the configuration only on OK. initDialog() fills the copy and the fields, and onRemove() and
 * checkPortChange() alter the copy. onOK() merges it into the current record. The window learns of
 * changed rows by polling takeRowsChanged().
 */
#include "server/windows/HostHistoryModel.h"

#include <iterator>

#include "common/log/DebugLog.h"
#include "platform/text/Format.h"
#include "platform/window/PromptService.h"
#include "server/windows/ServerDialogIds.h"

namespace pw = platform::window;
using namespace server_dialog::options;

HostHistoryModel::HostHistoryModel(IDialogItems& items, CConfigMgr& config, pw::WindowHandle owner)
    : items_(items), config_(config), owner_(owner), strings_(u"DLG_KREL_OPTION") {}

void HostHistoryModel::initDialog() {
    _DUVA_SERVER_CONFIG config;
    if (FAILED(config_.loadConfig(config))) {
        port_ = DEFAULT_SERVER_PORT;
        items_.setItemText(IDC_PORT, std::u16string(u"6796"));
        return;
    }
    // A stored port of 0 counts as not set and shows the default.
    port_ = config.port == 0 ? DEFAULT_SERVER_PORT : config.port;
    items_.setItemText(IDC_PORT, platform::format(u"%d", port_));
    fillHostList(config);
    items_.setCheck(IDC_AUTORUN, config.startAtLogon ? 1 : 0);
}

void HostHistoryModel::fillHostList(const _DUVA_SERVER_CONFIG& config) {
    rows_ = config.trustedHosts;
    rowsChanged_ = true;
}

// Reading clears the flag, so a second call returns false until the rows change again.
bool HostHistoryModel::takeRowsChanged() {
    const bool changed = rowsChanged_;
    rowsChanged_ = false;
    return changed;
}

void HostHistoryModel::onRemove(std::int32_t selectedRow) {
    // A negative index, such as no selection, is turned away before the cast to an unsigned type.
    if (selectedRow < 0 || static_cast<std::size_t>(selectedRow) >= rows_.size()) return;
    rows_.erase(std::next(rows_.begin(), selectedRow));
    rowsChanged_ = true;
}

void HostHistoryModel::showText(std::u16string_view text, std::u16string_view caption, std::uint32_t type) const {
    pw::messageBox(owner_, text, caption, type);
}

void HostHistoryModel::checkPortChange() {
    const std::u16string text = items_.itemText(IDC_PORT);
    std::int32_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return;
        value = value * 10 + (c - u'0');
        // Stopping inside the loop keeps value at 65535 or less before each multiplication, so it
        // cannot overflow however long the text is. "6800" builds up as 6, 68, 680, 6800; an empty
        // field leaves 0.
        if (value > 65535) return;
    }
    if (value == 0 || value == port_) return;
    showText(strings_.getUIText(u"DLG_KREL_RESTARTAPPLICATION"), strings_.getUIText(u"DLG_KREL_TITLE"),
             pw::MB_OK | pw::MB_ICONINFORMATION);
    // Taken even if the save then fails, so pressing OK again does not repeat the notice.
    port_ = value;
}

bool HostHistoryModel::onOK() {
    checkPortChange();
    HRESULT hr = S_OK;
    {
        // The record as the manager holds it now, with this dialog's part replaced.
        auto hold = config_.lock();
        // The lock is held from load to save so that the fields not edited here are written back
        // as just read. It is released before a message box can wait for the user.
        _DUVA_SERVER_CONFIG config;
        if (FAILED(config_.loadConfig(config))) config = config_.record();
        config.trustedHosts = rows_;
        config.port = port_;
        config.startAtLogon = items_.check(IDC_AUTORUN) ? 1 : 0;
        hr = LOG_IF_FAILED(u" (CHostHistoryDlg::OnOK)", config_.saveConfig(config));
    }
    if (FAILED(hr)) {
        showText(strings_.errorMessageText(hr), strings_.getUIText(u"DLG_KREL_TITLE"), pw::MB_OK | pw::MB_ICONERROR);
        return false;
    }
    // The record is already saved at this point, so a failure here is shown but the dialog still
    // ends with IDOK.
    hr = config_.saveAutoRun();
    if (FAILED(hr))
        showText(strings_.errorMessageText(hr), strings_.getUIText(u"DLG_KREL_TITLE"), pw::MB_OK | pw::MB_ICONERROR);
    items_.endDialog(pw::IDOK);
    return true;
}

void HostHistoryModel::onCancel() { items_.endDialog(pw::IDCANCEL); }
