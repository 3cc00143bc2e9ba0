/*
 * Turns one log call into one line and sends it to the destination named in the settings.
 * writeDebugLogArgs first checks destination and level, then joins a time prefix, a source prefix
 * and the formatted message, and outputDebugLogLine writes the result as UTF-8. The settings and
 * the shared log file are each set up once, at first use, and kept for the rest of the process, so
 * a changed settings file takes effect at the next start. A mutex lets one thread at a time write.
 */
#include "common/log/DebugLog.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/time.h>
#include <unistd.h>

#include "common/log/DebugLogInternal.h"
#include "platform/folders/InstallLayout.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Utf.h"

namespace debuglog {

namespace {

struct Settings {
    std::string path;
    int destination = DEST_DEBUGGER;
    int level = DBG_LOG_INF;
    int timeDateFormat = 0;
    int sourceFileFormat = 0;
    std::string logFile = "DbgLog.txt";
};

// Filled once, under call_once, so threads never see a half-read set of values.
const Settings& settings() {
    static Settings s;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string& folder = platform::installLayout().logSettings;
        s.path = folder.empty() ? std::string("LogSettings.ini") : folder + "/LogSettings.ini";
        s.destination = platform::ini::getInt(s.path, u"LOG", u"Destination", DEST_DEBUGGER);
        int level = platform::ini::getInt(s.path, u"LOG", u"Level", DBG_LOG_INF);
        // A level outside 0 to 3 falls back to 3, which lets all four levels through: 7 becomes
        // DBG_LOG_INF.
        s.level = (level >= DBG_LOG_ERR && level <= DBG_LOG_TRC) ? level : DBG_LOG_INF;
        int tdf = platform::ini::getInt(s.path, u"LOG", u"TimeDateFormat", 0);
        s.timeDateFormat = (tdf >= 1 && tdf <= 3) ? tdf : 0;
        // Needs no range check, as formatLogSourcePrefix only tells 0 from the rest.
        s.sourceFileFormat = platform::ini::getInt(s.path, u"LOG", u"SourceFileFormat", 0);
        char16_t buf[261];
        platform::ini::getString(s.path, u"LOG", u"LogFile", u"DbgLog.txt", buf, 261);
        s.logFile = platform::toUtf8(buf);
    });
    return s;
}

std::mutex& outputMutex() {
    static std::mutex m;
    return m;
}

const char16_t* levelText(int level) {
    switch (level) {
    case DBG_LOG_ERR: return u"ERR";
    case DBG_LOG_WRN: return u"WRN";
    case DBG_LOG_TRC: return u"TRC";
    default: return u"INF";
    }
}

// Carries on after a short write. False at the first error, when part of the line may already be
// out.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string getLogSettingsPath() { return settings().path; }
int getLogDestination() { return settings().destination; }
int getLogLevel() { return settings().level; }
int getLogTimeDateFormat() { return settings().timeDateFormat; }
int getLogSourceFileFormat() { return settings().sourceFileFormat; }
std::string getDebugLogFileName() { return settings().logFile; }

std::u16string formatLogTimePrefix(int timeDateFormat) {
    if (timeDateFormat == 3) {
        using clock = std::chrono::steady_clock;
        // Set by the first call that gets here, so the times count from that line, not from the
        // start of the process.
        static const clock::time_point first = clock::now();  // the first timed line of the process
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - first).count();
        // 12345 ms gives "12.345: ".
        return platform::format(u"%d.%03d: ", static_cast<long long>(ms / 1000), static_cast<int>(ms % 1000));
    }
    // Format 0 ends here with an empty prefix.
    if (timeDateFormat != 1 && timeDateFormat != 2) return {};
    struct timeval tv{};
    ::gettimeofday(&tv, nullptr);
    struct tm lt{};
    time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &lt);
    std::u16string out;
    // tm_year counts from 1900 and tm_mon from 0, so 5 March 2024 (124, 2, 5) gives "24/03/05 ".
    if (timeDateFormat == 2)
        out = platform::format(u"%02d/%02d/%02d ", lt.tm_year % 100, lt.tm_mon + 1, lt.tm_mday);
    out += platform::format(u"%02d:%02d:%02d.%03d: ", lt.tm_hour, lt.tm_min, lt.tm_sec,
                            static_cast<int>(tv.tv_usec / 1000));
    return out;
}

std::u16string formatLogSourcePrefix(const _DEBUG_LOG_SITE& site, int sourceFileFormat) {
    std::string file = site.sourceFile ? site.sourceFile : "";
    if (sourceFileFormat == 0) {
        // Cuts at the last separator of either kind: "src/common/a.cpp" becomes "a.cpp". Any other
        // format keeps the path as compiled.
        auto cut = file.find_last_of("/\\");
        if (cut != std::string::npos) file = file.substr(cut + 1);
    }
    return platform::format(u"%s(%d): %s [%s]%s: ", platform::fromUtf8(file), site.line,
                            site.module ? site.module : u"", levelText(site.level), site.method ? site.method : u"");
}

std::u16string formatDebugLogLine(const std::u16string& timePrefix, const std::u16string& sourcePrefix,
                                  const std::u16string& message) {
    std::u16string line;
    line.reserve(kLineUnits);
    line.append(timePrefix).append(sourcePrefix).append(message);
    // Up to 510 units the line feed still fits, giving at most 511. A message of 511 or more is
    // cut to 510 first, so even a cut line ends in a line feed. The cut may split a surrogate
    // pair; writeNarrowLogLine then puts '?' for the half that is left.
    if (line.size() < kLineUnits - 1) {
        line += u'\n';
    } else {
        line.resize(kLineUnits - 2);
        line += u'\n';
    }
    return line;
}

bool writeNarrowLogLine(int fd, const std::u16string& line) {
    // Lone surrogates would turn into raw bytes; the 8-bit log gets '?' for them instead.
    std::u16string clean(line);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        char16_t c = clean[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < clean.size() && clean[i + 1] >= 0xDC00 && clean[i + 1] <= 0xDFFF) {
            // Steps over the low half of a valid pair, which the next round would otherwise take
            // for a lone surrogate.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            clean[i] = u'?';
        }
    }
    return writeAll(fd, platform::toUtf8(clean));
}

// The file is opened and emptied once, then the same descriptor serves the later lines. A failed
// open is remembered too: the calls after it return -1 without another try.
int getSharedLogFile() {
    static int fd = -1;
    static std::once_flag once;
    std::call_once(once, [] {
        // A relative name, such as the default, is resolved against the current directory at the
        // first line.
        fd = ::open(getDebugLogFileName().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) std::atexit([] { ::close(fd); });
    });
    return fd;
}

// The lock is held over opening, writing and closing, so a line that needs several writes is not
// mixed with one from another thread of this process.
int outputDebugLogLine(int destination, const std::u16string& line) {
    std::lock_guard<std::mutex> lock(outputMutex());
    switch (destination) {
    case DEST_DEBUGGER: {
        // There is no debugger channel here: lines go nowhere unless a sink file is named.
        const char* sink = std::getenv("DUVA_DEBUGGER_OUTPUT");
        if (sink && *sink) {
            int fd = ::open(sink, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0) {
                writeNarrowLogLine(fd, line);
                ::close(fd);
            }
        }
        // The line counts as output here whether or not a sink took it.
        return static_cast<int>(line.size());
    }
    case DEST_SHARED_FILE: {
        int fd = getSharedLogFile();
        if (fd < 0 || !writeNarrowLogLine(fd, line)) return 0;
        return static_cast<int>(line.size());
    }
    case DEST_APPEND_FILE: {
        // Opened anew for each line and never emptied, so lines of earlier runs stay.
        int fd = ::open(getDebugLogFileName().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return 0;
        bool ok = writeNarrowLogLine(fd, line);
        ::close(fd);
        return ok ? static_cast<int>(line.size()) : 0;
    }
    case DEST_STDERR:
        // Descriptor 2 is standard error; it belongs to the process and is not closed here.
        return writeNarrowLogLine(2, line) ? static_cast<int>(line.size()) : 0;
    default:
        return 0;
    }
}

} // namespace debuglog

int writeDebugLogArgs(const _DEBUG_LOG_SITE& site, std::u16string_view format,
                      std::initializer_list<platform::FormatArg> args) {
    using namespace debuglog;
    int destination = getLogDestination();
    // Destination 0 and unknown numbers stop here, before any formatting is done.
    if (destination < DEST_DEBUGGER || destination > DEST_STDERR) return 0;
    // A higher number is less urgent: at level 1, ERR (0) and WRN (1) pass while TRC (2) and INF
    // (3) are dropped.
    if (site.level > getLogLevel()) return 0;
    std::u16string line = formatDebugLogLine(formatLogTimePrefix(getLogTimeDateFormat()),
                                             formatLogSourcePrefix(site, getLogSourceFileFormat()),
                                             platform::formatArgs(format, args));
    return outputDebugLogLine(destination, line);
}
