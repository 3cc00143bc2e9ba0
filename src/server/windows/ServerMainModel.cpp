/*
 * Keeps the shared folder rows in memory and moves them, together with the mail box, between the
 * dialog and the saved configuration. refill() loads both, addFolder() and removeFolder() edit
 * only the rows, and applySettings() writes everything back under the configuration's lock. Row
 * changes raise a flag that takeRowsChanged() reports once and clears. refill() also consults what
 * checkMail() last stored, so a missing mail service keeps the box cleared on later refills.
 */
#include "server/windows/ServerMainModel.h"

#include <algorithm>

#include "common/log/DebugLog.h"
#include "platform/fs/FileInfo.h"
#include "platform/window/PromptService.h"
#include "server/windows/ServerDialogIds.h"

namespace pw = platform::window;
using namespace server_dialog;

ServerMainModel::ServerMainModel(IDialogItems& items, CConfigMgr& config, pw::WindowHandle owner,
                                 platform::fs::MountTable mounts)
    : items_(items), config_(config), owner_(owner), mounts_(std::move(mounts)), strings_(u"DLG_KREL") {}

void ServerMainModel::refill() {
    _DUVA_SERVER_CONFIG config;
    if (FAILED(config_.loadConfig(config))) {
        items_.setCheck(IDC_MAIL, 0);
        return;
    }
    // Replaces the rows instead of merging, so edits not yet applied are gone after a successful
    // load.
    rows_.assign(config.shareFolders.begin(), config.shareFolders.end());
    rowsChanged_ = true;
    items_.setCheck(IDC_MAIL, mailInstalled_ && config.shareMail ? 1 : 0);
}

void ServerMainModel::checkMail(bool installed) {
    mailInstalled_ = installed;
    if (installed) return;
    items_.setCheck(IDC_MAIL, 0);
    items_.enableItem(IDC_MAIL, false);
    // Held to the end of the function, so the load and the save fall under one lock.
    auto hold = config_.lock();
    _DUVA_SERVER_CONFIG config;
    if (FAILED(config_.loadConfig(config))) config = _DUVA_SERVER_CONFIG{};
    config.shareMail = 0;
    LOG_IF_FAILED(u" (CDVUServerDlg::OnInitDialog)", config_.saveConfig(config));
}

bool ServerMainModel::isNetworkFolder(const std::u16string& path) const {
    // Catches a path like \\pc\share without asking the mount table. addFolder() has already
    // refused such a path for not starting with a slash, so this matters to direct callers.
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return true;
    return mounts_.isOnNetwork(path);
}

bool ServerMainModel::addFolder(const std::u16string& path) {
    if (path.empty() || path.front() != u'/' || isNetworkFolder(path)) return false;
    // A repeat counts as success but leaves the flag alone. The comparison is exact: "/a" and
    // "/a/" are two rows.
    if (std::find(rows_.begin(), rows_.end(), path) != rows_.end()) return true;
    rows_.push_back(path);
    rowsChanged_ = true;
    return true;
}

void ServerMainModel::removeFolder(std::int32_t row) {
    // A row of -1 or one equal to rows_.size() is ignored and raises no flag.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
    rows_.erase(rows_.begin() + row);
    rowsChanged_ = true;
}

bool ServerMainModel::takeRowsChanged() {
    const bool changed = rowsChanged_;
    rowsChanged_ = false;
    return changed;
}

std::u16string ServerMainModel::caption() const { return strings_.getUIText(u"DLG_KREL_TITLE"); }

void ServerMainModel::showError(HRESULT hr) const {
    pw::messageBox(owner_, strings_.errorMessageText(hr), caption(), pw::MB_OK | pw::MB_ICONERROR);
}

bool ServerMainModel::applySettings() {
    HRESULT hr = S_OK;
    {
        // The trusted hosts, port and start at logon stay as Config.dvu holds them now.
        auto hold = config_.lock();
        _DUVA_SERVER_CONFIG config;
        // A failed load falls back on config_.record(), where checkMail() falls back on a
        // default-made configuration.
        if (FAILED(config_.loadConfig(config))) config = config_.record();
        config.shareMail = items_.check(IDC_MAIL) ? 1 : 0;
        config.shareFolders.assign(rows_.begin(), rows_.end());
        hr = LOG_IF_FAILED(u" (CDVUServerDlg::applySettings)", config_.saveConfig(config));
    }
    // The lock's block has ended, so it is not held while the error box waits for the user.
    if (FAILED(hr)) {
        showError(hr);
        return false;
    }
    return true;
}

bool ServerMainModel::confirmExit(std::size_t connections) {
    if (connections == 0) return true;
    // Any answer other than IDYES keeps the program running.
    return pw::messageBox(owner_, strings_.getUIText(u"DLG_KREL_EXITWARNING"), caption(),
                          pw::MB_YESNO | pw::MB_ICONQUESTION) == pw::IDYES;
}
