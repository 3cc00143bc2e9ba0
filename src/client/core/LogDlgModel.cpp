#include "client/core/LogDlgModel.h"

#include <ctime>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "engine/synclog/SyncLog.h"
#include "engine/syncmgr/SyncManager.h"
#include "engine/syncmgr/TaskLock.h"
#include "platform/fs/FileOps.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/window/PromptService.h"

namespace pw = platform::window;

namespace {

// Logs grow with every run; beyond this the view would not be of use anyway.
constexpr std::size_t kMaxLogBytes = 256u << 20;

std::uint32_t systemTicks() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

} // namespace

LogDlgModel::LogDlgModel(IDialogItems& items, TickSource ticks)
    : items_(items), ticks_(ticks ? std::move(ticks) : TickSource(systemTicks)) {}

std::u16string LogDlgModel::backupNameOf(const std::u16string& path, std::uint32_t ticks) {
    return path + platform::format(u".%08X.bak", ticks);
}

HRESULT LogDlgModel::readLogText(const std::u16string& path, std::u16string& text) {
    std::string bytes;
    HRESULT hr = platform::fs::readFile(path, bytes, kMaxLogBytes);
    if (FAILED(hr)) return hr;
    std::string_view body(bytes);
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    text = platform::fromUtf8(body);
    return S_OK;
}

void LogDlgModel::setMember(std::int32_t taskNo, std::u16string taskName) {
    constexpr const char16_t* kMethod = u" (CLogDlg::setMember)";
    taskNo_ = taskNo;
    taskName_ = std::move(taskName);
    text_.clear();
    std::u16string path;
    if (FAILED(LOG_IF_FAILED(kMethod, CSyncLog::getLogFileName(taskNo, path)))) return;
    std::u16string read;
    HRESULT hr = readLogText(path, read);
    if (FAILED(hr)) {
        // A task that never ran has no log: an empty view, nothing to tell.
        LOG_FAILED(kMethod, E_LOG_OPEN_FAILED);
        return;
    }
    text_ = std::move(read);
}

HRESULT LogDlgModel::loadUIStrings() {
    constexpr const char16_t* kMethod = u" (CLogDlg::loadUIStrings)";
    RETURN_IF_FAILED(kMethod, strings_.getUIString(u"DLG_LOG_TITLE", title_));
    for (const auto& [id, key] : {std::pair{IDC_CLOSE, u"DLG_LOG_CLOSE"}, std::pair{IDC_CLEAR, u"DLG_LOG_CLEAR"}}) {
        std::u16string value;
        RETURN_IF_FAILED(kMethod, strings_.getUIString(key, value));
        items_.setItemText(id, value);
    }
    return S_OK;
}

void LogDlgModel::initDialog() {
    LOG_IF_FAILED(u" (CLogDlg::OnInitDialog)", loadUIStrings());
    items_.enableItem(IDC_FILLER, false);
    items_.setItemText(IDC_VIEW, text_);
}

void LogDlgModel::onCommand(std::int32_t id) {
    if (id == IDC_CLOSE)
        items_.endDialog(pw::IDOK);
    else if (id == IDC_CLEAR)
        clear();
}

HRESULT LogDlgModel::clear() {
    constexpr const char16_t* kMethod = u" (CLogDlg::OnBnClickedClear)";
    std::u16string path;
    if (FAILED(CSyncLog::getLogFileName(taskNo_, path))) return S_FALSE;
    // Held while the log moves, so no run of the task starts writing meanwhile.
    std::shared_ptr<void> lock;
    HRESULT hr = takeTaskLock(taskName_, lock);
    if (hr == E_ALREADY_EXISTS) hr = E_SYNC_BUSY;
    const std::u16string backup = backupNameOf(path, ticks_());
    if (SUCCEEDED(hr)) hr = platform::fs::moveFile(path, backup, false);
    // No log yet: nothing to move.
    if (hr == E_FILE_NOT_FOUND) hr = S_FALSE;
    if (FAILED(hr)) {
        LOG_FAILED(kMethod, hr);
        strings_.showErrorMessage(window_, hr);
        return hr;
    }
    if (hr == S_OK) backup_ = backup;
    text_.clear();
    items_.setItemText(IDC_VIEW, text_);
    return hr;
}
