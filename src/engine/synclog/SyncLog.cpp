/*
 * Writes the log of a sync, restore or extract run, one file per task, with labels taken from the
 * UI language texts. initialize loads the texts and openLogFile opens and locks the file; header,
 * lines, errors and summary then all pass through writeEntry, which stamps them and collects them
 * in pending_. The buffer reaches the file when it is large enough, on an error entry, on flush
 * and on closing. mutex_ guards the descriptor, buffer, stamp and clock; methods ending in Locked
 * expect the caller to hold it. Without an open file, entries are dropped.
 */
#include "engine/synclog/SyncLog.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <iterator>
#include <unistd.h>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "common/settings/SettingsPath.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/error/Win32Error.h"
#include "platform/folders/KnownFolders.h"
#include "platform/path/Path.h"
#include "platform/text/DateText.h"
#include "platform/text/Utf.h"

namespace {

// The texts, in the order they are loaded.
enum : std::size_t {
    // These values index both kUiKeys and texts_, so a new text needs its entry at the same
    // position in both lists.
    kType1, kType2, kType3,
    kDataTypeFile, kDataTypeEmail, kLocal, kRemote, kDataType, kTransferType, kNetTimeOut, kNetRefused, kNetFailed,
    kStart,
    kTaskName, kFolder1, kFolder2, kSyncType, kSumCreate1, kSyncCreate3, kSumCreate2, kSumDelete1, kSyncDelete3,
    kSumDelete2, kSumOverwrite, kSumSkip, kSumFailed, kSumSize, kSumResult, kSyncError, kSyncCreateFileError,
    kTitleSchedule, kTitleRestore, kTitleSave, kErrorNetBreak, kErrorNetLocked, kErrorRestoreTooSmall,
    kErrorRestoreFull,
    // Doubles as the "no title" value in writeHeader.
    kTextCount
};

struct UiKey {
    std::u16string_view section;
    std::u16string_view key;
};

constexpr UiKey kUiKeys[] = {
    {u"DLG_TASKINFO", u"DLG_TASKINFO_TYPE1"}, {u"DLG_TASKINFO", u"DLG_TASKINFO_TYPE2"},
    {u"DLG_TASKINFO", u"DLG_TASKINFO_TYPE3"},
    {u"COMMON", u"COMMON_DATA_TYPE_FILE"}, {u"COMMON", u"COMMON_DATA_TYPE_EMAIL"}, {u"COMMON", u"COMMON_LOCAL"},
    {u"COMMON", u"COMMON_REMOTE"}, {u"COMMON", u"COMMON_DATA_TYPE"}, {u"COMMON", u"COMMON_TRANSFER_TYPE"},
    {u"COMMON", u"COMMON_NET_TIME_OUT"}, {u"COMMON", u"COMMON_NET_REFUSED"}, {u"COMMON", u"COMMON_NET_FAILED"},
    {u"DLG_MAIN", u"DLG_MAIN_BUTTON5"},
    {u"LOG", u"LOG_TASKNAME"}, {u"LOG", u"LOG_FOLDER1"}, {u"LOG", u"LOG_FOLDER2"}, {u"LOG", u"LOG_SYNC_TYPE"},
    {u"LOG", u"LOG_SUM_CREATE1"}, {u"LOG", u"LOG_SYNC_CREATE3"}, {u"LOG", u"LOG_SUM_CREATE2"},
    {u"LOG", u"LOG_SUM_DELETE1"}, {u"LOG", u"LOG_SYNC_DELETE3"}, {u"LOG", u"LOG_SUM_DELETE2"},
    {u"LOG", u"LOG_SUM_OVERWRITE"}, {u"LOG", u"LOG_SUM_SKIP"}, {u"LOG", u"LOG_SUM_FAILED"},
    {u"LOG", u"LOG_SUM_SIZE"}, {u"LOG", u"LOG_SUM_RESULT"}, {u"LOG", u"LOG_SYNC_ERROR"},
    {u"LOG", u"LOG_SYNC_CREATEFILEERROR"}, {u"LOG", u"LOG_TITLE_SCHEDULE"}, {u"LOG", u"LOG_TITLE_RESTORE"},
    {u"LOG", u"LOG_TITLE_SAVE"}, {u"LOG", u"LOG_ERROR_NET_BREAK"}, {u"LOG", u"LOG_ERROR_NET_LOCKED"},
    {u"LOG", u"LOG_ERROR_RESTORE_TOO_SMALL"}, {u"LOG", u"LOG_ERROR_RESTORE_FULL"},
};
// Catches a missing or extra entry, but not two entries in the wrong order.
static_assert(std::size(kUiKeys) == kTextCount);

// The conversions LOG_SYNC_ERROR may hold: one number, the code.
constexpr std::string_view kSyncErrorPlaceholders = "x";

constexpr std::u16string_view kDashes = u"--------------------------------------";  // 38

std::mutex gInstanceMutex;
std::unique_ptr<CSyncLog> gInstance;

// write may take fewer bytes than asked or be interrupted by a signal, so it is repeated from
// where it stopped. On false, errno tells the reason and part of the bytes may already be in the
// file.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool createFolder(const std::u16string& path) {
    return platform::createFolderTree(platform::toUtf8(path), 0700) == 0;
}

} // namespace

// Made on first use, with a clock but no texts: initialize has to run before the labels are
// filled.
CSyncLog* CSyncLog::getInstance() {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    if (!gInstance) gInstance = std::make_unique<CSyncLog>();
    return gInstance.get();
}

// Destroys the log, which flushes and closes its file. Pointers obtained from getInstance earlier
// are invalid afterwards, and the next getInstance makes a new log without texts.
void CSyncLog::releaseInstance() {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    gInstance.reset();
}

CSyncLog::CSyncLog() : clock_([] { return std::time(nullptr); }) {}

CSyncLog::~CSyncLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    closeLocked();
}

// The views point into string literals and stay valid for the life of the program.
std::vector<std::pair<std::u16string_view, std::u16string_view>> CSyncLog::uiKeys() {
    std::vector<std::pair<std::u16string_view, std::u16string_view>> keys;
    for (const UiKey& k : kUiKeys) keys.emplace_back(k.section, k.key);
    return keys;
}

void CSyncLog::setClock(std::function<std::time_t()> clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = std::move(clock);
    // Marks the cached stamp as outdated, so the next entry is stamped from the new clock.
    stampTime_ = -1;
}

HRESULT CSyncLog::initialize() { return _loadUIStrings(); }

HRESULT CSyncLog::_loadUIStrings() {
    CIniFileMgr* ini = CIniFileMgr::getInstance();
    for (std::size_t i = 0; i < kTextCount; ++i) {
        std::u16string value;
        HRESULT hr = ini->readString(kUiKeys[i].section, kUiKeys[i].key, value);
        if (FAILED(hr)) {
            // Texts of the "LOG" section are required and the first missing one ends the loading.
            // Others are optional, and a missing one leaves its label as it was.
            if (kUiKeys[i].section == u"LOG") return LOG_FAILED(u" (CSyncLog::_loadUIStrings)", hr);
            continue;
        }
        texts_[i] = std::move(value);
    }
    // The error text is a format: one that would read arguments the log does not pass is
    // replaced by the built-in one.
    if (!platform::hasPlaceholders(texts_[kSyncError], kSyncErrorPlaceholders)) {
        std::u16string format;
        if (SUCCEEDED(ini->readFormat(u"LOG", u"LOG_SYNC_ERROR", kSyncErrorPlaceholders, format)))
            texts_[kSyncError] = std::move(format);
    }
    return S_OK;
}

HRESULT CSyncLog::uninitialize() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return S_OK;
    // A failed flush is logged but does not change the result; only a failed close does.
    if (!flushLocked()) LOG_FAILED(u" (CSyncLog::uninitialize)", platform::hresultFromErrno(errno));
    int rc = ::close(fd_);
    // Cleared before the result of close is looked at, so that the descriptor is never closed a
    // second time.
    fd_ = -1;
    if (rc != 0 && errno != EINTR) return LOG_FAILED(u" (CSyncLog::uninitialize)", E_LOG_CLOSE_FAILED);
    return S_OK;
}

// The caller holds mutex_. Closing the descriptor also gives up the flock taken in openLogFile.
// Safe to call with no file open, where it only resets the buffer and the stamp.
void CSyncLog::closeLocked() {
    if (fd_ >= 0) {
        if (!flushLocked()) LOG_FAILED(u" (CSyncLog::closeLocked)", platform::hresultFromErrno(errno));
        ::close(fd_);
    }
    fd_ = -1;
    pending_.clear();
    stampTime_ = -1;
}

bool CSyncLog::flushLocked() {
    if (fd_ < 0 || pending_.empty()) return true;
    const bool ok = writeAll(fd_, pending_);
    // The buffer is emptied even when the write failed. A part of it may already be in the file,
    // and a second attempt would repeat that part; the rest is lost.
    pending_.clear();
    return ok;
}

void CSyncLog::flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!flushLocked()) LOG_FAILED(u" (CSyncLog::flush)", platform::hresultFromErrno(errno));
}

// Takes mutex_, which is not recursive, so code already holding it must test fd_ directly.
bool CSyncLog::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fd_ >= 0;
}

// Task 7 gives Logs/0007/DuvaLog_0007.log below the settings folder. The folders are created here,
// the file itself is not.
HRESULT CSyncLog::getLogFileName(std::int32_t taskNo, std::u16string& path) {
    if (taskNo < 0) return LOG_FAILED(u" (CSyncLog::getLogFileName)", E_FAIL);
    std::u16string settings;
    RETURN_IF_FAILED(u" (CSyncLog::getLogFileName)", getDuvaSettingsPath(settings));
    std::u16string folder = platform::path::join(platform::path::join(settings, u"Logs"), platform::format(u"%04d", taskNo));
    if (!createFolder(folder)) return LOG_FAILED(u" (CSyncLog::getLogFileName)", E_FAIL);
    path = platform::path::join(folder, platform::format(u"DuvaLog_%04d.log", taskNo));
    return S_OK;
}

HRESULT CSyncLog::openLogFile(std::int32_t taskNo) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The previous log is closed before anything can fail, so after an error no log is open and
    // entries are dropped rather than sent to another task's file.
    closeLocked();

    std::u16string path;
    HRESULT hr = getLogFileName(taskNo, path);
    RETURN_IF_FAILED(u" (CSyncLog::openLogFile)", hr);
    std::string file = platform::toUtf8(path);
    // A read-only log becomes writable again, as it is ours to append to.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR) && ::chmod(file.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
        return LOG_FAILED(u" (CSyncLog::openLogFile)", platform::hresultFromErrnoAt(errno, file));
    }
    // O_APPEND keeps the entries of earlier runs. The mode applies only when the file is created.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // Other writers are denied while we hold it; readers are not.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
    }
    // The byte-order mark goes at the start of the file only.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || (st.st_size == 0 && !writeAll(fd, "\xEF\xBB\xBF")))) {
        ::close(fd);
        fd = -1;
    }
    // Failing to open, to lock and to write the byte-order mark all end here with the same code.
    // fd_ is set only after all three succeeded.
    if (fd < 0) return LOG_FAILED(u" (CSyncLog::openLogFile)", E_LOG_OPEN_FAILED);
    fd_ = fd;
    return S_OK;
}

// The entry brings its own line end; a text of several lines gets one stamp, at its start. Without
// flushNow it stays in memory until 64 KB have gathered or something else flushes.
void CSyncLog::writeEntry(std::u16string_view entry, const char16_t* method, bool flushNow) {
    constexpr std::size_t kBlock = 64 * 1024;
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested again under the lock, because another thread may have closed the file since the
    // caller's isOpen.
    if (fd_ < 0) return;
    std::time_t now = clock_();
    // Entries within the same second share one formatted stamp, which saves the conversion to
    // local time.
    if (now != stampTime_) {
        std::tm tm {};
        localtime_r(&now, &tm);
        stamp_ = platform::format(u"%4d/%02d/%02d %02d:%02d:%02d ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                  tm.tm_hour, tm.tm_min, tm.tm_sec);
        stampTime_ = now;
    }
    pending_ += platform::toUtf8(stamp_);
    pending_ += platform::toUtf8(entry);
    if ((flushNow || pending_.size() >= kBlock) && !flushLocked()) LOG_FAILED(method, platform::hresultFromErrno(errno));
}

namespace synclog_text {

std::u16string escapeControls(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
        if (!control) {
            out += c;
            continue;
        }
        out += c <= 0xFF ? platform::format(u"\\x%02X", static_cast<unsigned>(c))
                         : platform::format(u"\\u%04X", static_cast<unsigned>(c));
    }
    return out;
}

std::u16string shown(const std::string& text) { return escapeControls(platform::fromUtf8(text)); }

} // namespace synclog_text

void CSyncLog::writeLineArgs(std::u16string_view format, std::initializer_list<platform::FormatArg> args) {
    // Spares the formatting when there is no log; writeEntry makes the binding test.
    if (!isOpen()) return;
    writeEntry(platform::formatArgs(format, args), u" (CSyncLog::writeLine)");
}

void CSyncLog::dashLine() { writeLine(u"%s\n", kDashes); }

void CSyncLog::writeHeader(const _DUVA_TASK_DATA& task, std::int32_t runKind) {
    // The last branch is a temporary, so the whole expression is one as well, and the reference
    // keeps it alive until the method ends. An unknown direction prints an empty value.
    const std::u16string& direction = task.direction == SYNC_DIRECTION_BOTH     ? text(kType3)
                                      : task.direction == SYNC_DIRECTION_1_TO_2 ? text(kType1)
                                      : task.direction == SYNC_DIRECTION_2_TO_1 ? text(kType2)
                                                                                : std::u16string();
    // The lock is held only while the clock is read. writeLine takes the same mutex, so keeping it
    // any longer would deadlock.
    std::time_t now;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        now = clock_();
    }
    dashLine();
    writeLine(u"%s:\t%s\n", text(kTaskName), task.taskName);
    writeLine(u"%s:\t%s\n", text(kFolder1), task.folder1);
    writeLine(u"%s:\t%s\n", text(kFolder2), task.folder2);
    writeLine(u"%s:\t%s\n", text(kSyncType), direction);
    writeLine(u"%s:\t%s\n", text(kDataType),
              task.dataType == DATA_TYPE_EMAIL ? text(kDataTypeEmail) : text(kDataTypeFile));
    writeLine(u"%s:\t%s\n", text(kTransferType),
              task.transferType == TRANSFER_TYPE_REMOTE ? text(kRemote) : text(kLocal));
    writeLine(u"%s:\t%s\n", text(kStart), platform::localeDateTimeText(now));
    dashLine();
    std::size_t title = runKind == LOG_RUN_SCHEDULED ? kTitleSchedule
                        : runKind == LOG_RUN_RESTORE ? kTitleRestore
                        : runKind == LOG_RUN_EXTRACT ? kTitleSave
                                                     : kTextCount;
    // Other kinds of run have no title and end with the second dash line.
    if (title != kTextCount) {
        writeLine(u"%s\n", text(title));
        dashLine();
    }
}

void CSyncLog::writeSummary(const _DUVA_TASK_CONTEXT& context) {
    const _DUVA_TASK_COUNTERS& t = context.counters;
    dashLine();
    // Mail tasks have their own labels for created and deleted items and no line for overwritten
    // ones.
    if (context.task.dataType == DATA_TYPE_FILE) {
        writeLine(u"%s:\t%4d\n", text(kSumCreate1), t.created);
        writeLine(u"%s:\t%4d\n", text(kSumDelete1), t.deleted);
        writeLine(u"%s:\t%4d\n", text(kSumOverwrite), t.overwritten);
    } else {
        writeLine(u"%s:\t%4d\n", text(kSyncCreate3), t.created);
        writeLine(u"%s:\t%4d\n", text(kSyncDelete3), t.deleted);
    }
    // Folders made and removed are processed operations as well: the lines add up. Links to
    // folders left alone are skipped items too, though no operation of the plan.
    writeLine(u"%s:\t%4d\n", text(kSumCreate2), t.foldersCreated);
    writeLine(u"%s:\t%4d\n", text(kSumDelete2), t.foldersDeleted);
    writeLine(u"%s:\t%4d\n", text(kSumSkip), t.skipped + t.linksSkipped);
    writeLine(u"%s:\t%4d\n", text(kSumFailed), t.failed);
    // Operations done out of those planned, for example "  12/15".
    writeLine(u"%s:\t%4d/%d\n", text(kSumResult), t.done, t.plannedTotal);
    // 1048576 is 1024 * 1024, so 1572864 bytes print as 1.5.
    writeLine(u"%s (MB):\t%4.1f\n", text(kSumSize), static_cast<double>(t.bytesCopied) / 1048576.0);
    // One entry with both line ends, so the blank line after the summary carries no stamp.
    writeLine(u"%s\n\n", kDashes);
}

// Looks for the system's own text first, then for the codes with a text of their own, and last
// formats the bare code. A text returned with S_OK ends in a line feed, which writeErrorArgs
// relies on to end its entry.
HRESULT CSyncLog::_getErrorText(HRESULT hr, std::u16string& out) const {
    std::u16string system = platform::systemErrorText(static_cast<std::uint32_t>(hr));
    if (!system.empty()) {
        if (system.back() != u'\n') system += u'\n';
        out = std::move(system);
        return S_OK;
    }
    std::u16string message;
    // The labels do not fit a signed 32-bit value, so the code is compared as unsigned.
    switch (static_cast<std::uint32_t>(hr)) {
    case 0x87100014u: message = text(kErrorRestoreTooSmall); break;
    case 0x87100015u: message = text(kErrorRestoreFull); break;
    case 0x87400000u: message = text(kNetTimeOut); break;
    case 0x87400001u: message = text(kNetRefused); break;
    case 0x87400002u: message = text(kNetFailed); break;
    case 0x87400003u: message = text(kErrorNetBreak); break;
    case 0x87400004u: message = text(kErrorNetLocked); break;
    default:
        if (text(kSyncError).empty()) return E_FAIL;  // the texts were never loaded
        message = platform::format(text(kSyncError), static_cast<std::uint32_t>(hr));
        break;
    }
    out = message + u'\n';
    return S_OK;
}

void CSyncLog::writeErrorArgs(HRESULT hr, std::u16string_view format, std::initializer_list<platform::FormatArg> args) {
    // Set before the early returns, so the run counts as failed even when no log is open or the
    // code has no text.
    noError_.store(false);
    std::u16string errorText;
    if (FAILED(_getErrorText(hr, errorText))) return;
    if (!isOpen()) return;
    // Joined after formatting: neither the message nor the code's text is read as a format.
    std::u16string entry = platform::formatArgs(format, args);
    entry += u" -";
    entry += errorText;
    // Written out at once, together with the entries waiting before it, so that the error is in
    // the file should the program end abruptly.
    writeEntry(entry, u" (CSyncLog::writeError)", true);
}
