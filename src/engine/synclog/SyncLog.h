#pragma once
// The per-task sync log: <settings>/Logs/<nnnn>/DuvaLog_<nnnn>.log, UTF-8 with one byte-order
// mark, always appended to. Every entry starts with the local time. Texts come from the
// UI-string file, loaded once by initialize(). One task's log is open at a time, and only this
// writer may write it while it is open; others may read it.
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/records/TaskContext.h"
#include "common/records/TaskData.h"
#include "platform/error/HResult.h"
#include "platform/text/Format.h"

// What kind of run a header announces.
enum : std::int32_t { LOG_RUN_SYNC = 0, LOG_RUN_SCHEDULED = 1, LOG_RUN_RESTORE = 2, LOG_RUN_EXTRACT = 3 };

// Texts go into the log with their control characters (C0, DEL, C1 and the Unicode line and
// paragraph separators) shown as "\x0A" or "\u2028", so that one entry is one line whatever a
// file is called. Numbers pass as they are.
namespace synclog_text {
std::u16string escapeControls(std::u16string_view text);
template <class T>
const T& shown(const T& value) {
    return value;
}
inline std::u16string shown(const std::u16string& text) { return escapeControls(text); }
inline std::u16string shown(std::u16string_view text) { return escapeControls(text); }
inline std::u16string shown(const char16_t* text) { return escapeControls(text ? text : u""); }
std::u16string shown(const std::string& text);
inline std::u16string shown(const char* text) { return shown(std::string(text ? text : "")); }
} // namespace synclog_text

class CSyncLog {
public:
    // The process-wide log, created on first use; releaseInstance() destroys it.
    static CSyncLog* getInstance();
    static void releaseInstance();

    CSyncLog();
    ~CSyncLog();
    CSyncLog(const CSyncLog&) = delete;
    CSyncLog& operator=(const CSyncLog&) = delete;

    // Loads the log's UI texts. A missing key of section LOG stops it with that failure.
    HRESULT initialize();
    // Closes the open log; E_LOG_CLOSE_FAILED when closing fails.
    HRESULT uninitialize();

    // The log file of a task, creating "Logs" and the task's folder; E_FAIL for a negative number.
    static HRESULT getLogFileName(std::int32_t taskNo, std::u16string& path);
    // Closes any open log and opens the task's log for appending; E_LOG_OPEN_FAILED when it
    // cannot be opened or another writer has it open.
    HRESULT openLogFile(std::int32_t taskNo);
    bool isOpen() const;

    // One entry: the time, then the formatted text (which brings its own line feed). The
    // format is the caller's own; texts go in as arguments.
    template <class... A>
    void writeLine(std::u16string_view format, const A&... args) {
        writeLineArgs(format, {platform::FormatArg(synclog_text::shown(args))...});
    }
    void writeLineArgs(std::u16string_view format, std::initializer_list<platform::FormatArg> args);

    // Entries are gathered and written in blocks: on an error entry, when the log is closed or
    // another opened, every 64 KiB, and here (the engine calls it once a batch of its work is
    // done), so a crash loses at most the entries of the batch at work.
    void flush();

    void writeHeader(const _DUVA_TASK_DATA& task, std::int32_t runKind);
    // The totals of the task: created, deleted and (file tasks) overwritten, skipped, failed,
    // done of planned, megabytes copied.
    void writeSummary(const _DUVA_TASK_CONTEXT& context);

    // An error entry: the formatted message, " -" and the code's text. Clears the no-error flag.
    template <class... A>
    void writeError(HRESULT code, std::u16string_view format, const A&... args) {
        writeErrorArgs(code, format, {platform::FormatArg(synclog_text::shown(args))...});
    }
    void writeErrorArgs(HRESULT code, std::u16string_view format, std::initializer_list<platform::FormatArg> args);

    // The text of a result code, ending with a line feed: the system's text, else the UI text
    // of the product's own codes, else LOG_SYNC_ERROR with the code.
    HRESULT _getErrorText(HRESULT code, std::u16string& text) const;

    // 1 until an error entry is written; the engine sets it back to 1 when a run starts and
    // reports it when the run ends.
    bool noError() const { return noError_.load(); }
    void setNoError(bool value) { noError_.store(value); }

    // The sections and keys the log reads.
    static std::vector<std::pair<std::u16string_view, std::u16string_view>> uiKeys();

    // The clock the entries are stamped with (tests fix it).
    void setClock(std::function<std::time_t()> clock);

private:
    HRESULT _loadUIStrings();
    // A failed write is logged with `method`, the public call the entry is written for.
    // `flushNow` writes it (and what was gathered before it) at once.
    void writeEntry(std::u16string_view text, const char16_t* method, bool flushNow = false);
    void dashLine();
    const std::u16string& text(std::size_t id) const { return texts_[id]; }
    void closeLocked();
    // Writes what is gathered; false (the errno set) when the write fails.
    bool flushLocked();

    mutable std::mutex mutex_;
    int fd_ = -1;
    std::string pending_;             // entries not written yet, UTF-8
    std::time_t stampTime_ = -1;      // the second of the last stamp
    std::u16string stamp_;            // its text
    std::atomic<bool> noError_{true};
    std::array<std::u16string, 37> texts_;
    std::function<std::time_t()> clock_;
};
