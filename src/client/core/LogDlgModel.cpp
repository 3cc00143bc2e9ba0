/*
 * Shows one task's log and clears it by moving the file to a backup name. setMember reads the file
 * and rewrites its time stamps for the user's locale; initDialog then puts the result into the
 * view. Clearing takes the task's lock, moves the log and empties the view. It works with the task
 * number and name that setMember stored, so that call has to come first.
 */
#include "client/core/LogDlgModel.h"

#include <ctime>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "engine/synclog/SyncLog.h"
#include "engine/syncmgr/SyncManager.h"
#include "engine/syncmgr/TaskLock.h"
#include "platform/fs/FileOps.h"
#include "platform/text/DateText.h"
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
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days of uptime.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

// The local time of a log line's stamp ("yyyy/mm/dd hh:mm:ss " at its start, as the task log
// writes every line), or -1 when the line has none.
std::int64_t stampOf(std::u16string_view line) {
    // A 'd' stands for any digit and the other characters must match themselves, including the
    // closing blank: 20 characters in all.
    constexpr std::u16string_view kShape = u"dddd/dd/dd dd:dd:dd ";
    if (line.size() < kShape.size()) return -1;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = line[i] >= u'0' && line[i] <= u'9';
        if (kShape[i] == u'd' ? !digit : line[i] != kShape[i]) return -1;
    }
    // Reads n digits from position at; the shape check above has made sure they are digits. "2024"
    // builds up as 2, 20, 202, 2024.
    auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (line[i] - u'0');
        return v;
    };
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2024/03 becomes 124 and 2.
    tm.tm_year = number(0, 4) - 1900;
    tm.tm_mon = number(5, 2) - 1;
    tm.tm_mday = number(8, 2);
    tm.tm_hour = number(11, 2);
    tm.tm_min = number(14, 2);
    tm.tm_sec = number(17, 2);
    // A negative value lets mktime work out whether daylight saving time applied.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

} // namespace

// Each line keeps its newline, so only the stamps change. In "2024/03/05 10:20:30 done" the first
// 19 characters are replaced and the rest is copied from the blank on.
std::u16string LogDlgModel::withLocaleTimes(const std::u16string& log) {
    constexpr std::size_t kStamp = 19;  // the stamp without its blank
    std::u16string out;
    out.reserve(log.size() + log.size() / 8);
    // A view into log, which does not change here, so it stays valid from one line to the next.
    std::u16string_view lastStamp;
    std::u16string lastText;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find(u'\n', start);
        // One past the newline, or the end of the log when the last line has none; start therefore
        // moves forward on every pass.
        end = end == std::u16string::npos ? log.size() : end + 1;
        const std::u16string_view line(log.data() + start, end - start);
        const std::int64_t when = stampOf(line);
        if (when < 0) {
            out += line;
        } else {
            // Lines of one second follow each other: each stamp is written once.
            if (line.substr(0, kStamp) != lastStamp) {
                lastStamp = line.substr(0, kStamp);
                lastText = platform::localeDateTimeText(when);
            }
            out += lastText;
            out += line.substr(kStamp);
        }
        start = end;
    }
    return out;
}

LogDlgModel::LogDlgModel(IDialogItems& items, TickSource ticks)
    : items_(items), ticks_(ticks ? std::move(ticks) : TickSource(systemTicks)) {}

std::u16string LogDlgModel::backupNameOf(const std::u16string& path, std::uint32_t ticks) {
    // The ticks become eight hex digits with leading zeros: 255 gives the path followed by
    // ".000000FF.bak".
    return path + platform::format(u".%08X.bak", ticks);
}

HRESULT LogDlgModel::readLogText(const std::u16string& path, std::u16string& text) {
    std::string bytes;
    HRESULT hr = platform::fs::readFile(path, bytes, kMaxLogBytes);
    if (FAILED(hr)) return hr;
    std::string_view body(bytes);
    // Left in, the UTF-8 byte order mark would stand before the first line's stamp and stampOf
    // would not recognize it.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    text = platform::fromUtf8(body);
    return S_OK;
}

void LogDlgModel::setMember(std::int32_t taskNo, std::u16string taskName) {
    constexpr const char16_t* kMethod = u" (CLogDlg::setMember)";
    taskNo_ = taskNo;
    taskName_ = std::move(taskName);
    // Emptied first, so the early returns below leave an empty view and not the text of an earlier
    // task.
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
    text_ = withLocaleTimes(read);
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
    // A missing text is only logged; the view still gets the log.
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

// S_OK means that a log was moved to its backup. S_FALSE covers a missing log, where the view is
// still emptied, and a log name that cannot be had, where nothing changes. On a failure the user
// sees the error and the view keeps its text.
HRESULT LogDlgModel::clear() {
    constexpr const char16_t* kMethod = u" (CLogDlg::OnBnClickedClear)";
    std::u16string path;
    if (FAILED(CSyncLog::getLogFileName(taskNo_, path))) return S_FALSE;
    // Held while the log moves, so no run of the task starts writing meanwhile.
    std::shared_ptr<void> lock;
    HRESULT hr = takeTaskLock(taskName_, lock);
    // Translated before the move, so only the lock's own answer is reported as a busy task.
    if (hr == E_ALREADY_EXISTS) hr = E_SYNC_BUSY;
    const std::u16string backup = backupNameOf(path, ticks_());
    if (SUCCEEDED(hr)) hr = platform::fs::moveFile(path, backup, false);
    // No log yet: nothing to move.
    if (hr == E_FILE_NOT_FOUND) hr = S_FALSE;
    // S_FALSE is a success code, so a missing log passes this test and goes on to empty the view.
    if (FAILED(hr)) {
        LOG_FAILED(kMethod, hr);
        strings_.showErrorMessage(window_, hr);
        return hr;
    }
    // Set only when a file was really moved, so backup_ never names a backup that this call did
    // not make.
    if (hr == S_OK) backup_ = backup;
    text_.clear();
    items_.setItemText(IDC_VIEW, text_);
    return hr;
}
