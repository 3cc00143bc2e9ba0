// One date form in every window under a given locale: the rows' and lists' dates, the date
// pickers and the log viewer's time stamps all write a moment as the locale's short date and
// time (the log file keeps its own stamps).
#include "client/windows/WindowTestSupport.h"

#include <ctime>
#include <locale.h>

#include "client/core/LogDlgModel.h"
#include "platform/text/DateText.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "ui/qt/KavoCtrlDateTimePicker.h"

DUVA_QT_UI_TESTS();

namespace {

constexpr std::int64_t kMoment = 1797532460;  // 2026-12-17 18:34:20 UTC

// A locale of the test's own, made from the system's locale sources (LOCPATH points at it).
class Locales : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testenv::TempDir();
        testenv::ChildProcess make;
        if (make.start("/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", *folder_ / "de_DE.UTF-8"}, {}, "/dev/null",
                       "/dev/null"))
            german_ = make.wait(60000) == 0 || testenv::exists(*folder_ / "de_DE.UTF-8/LC_TIME");
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string folder() { return folder_->path(); }
    static bool german() { return german_; }

    // The moment written by the locale itself, in the pattern given.
    static std::string written(const std::string& pattern) {
        const std::time_t t = kMoment;
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[128] = {};
        locale_t loc = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        const std::size_t n = ::strftime_l(buf, sizeof buf, pattern.c_str(), &tm, loc);
        ::freelocale(loc);
        return std::string(buf, n);
    }

private:
    static inline testenv::TempDir* folder_ = nullptr;
    static inline bool german_ = false;
};

} // namespace

TEST_F(Locales, RowsPickersAndTheLogViewerWriteAMomentInTheOneShortForm) {
    std::vector<std::string> locales{"C"};
    if (german()) locales.push_back("de_DE.UTF-8");
    else std::fprintf(stderr, "no de_DE locale could be made here: only the C locale is tried\n");
    for (const std::string& name : locales) {
        testenv::ScopedEnv env{std::map<std::string, std::optional<std::string>>{
            {"LOCPATH", folder()}, {"LC_ALL", name}, {"TZ", "UTC"}}};
        ::tzset();
        // The locale's own date and time, as its %x and %X give them.
        const std::string date = written("%x"), time = written("%X");
        const std::u16string shown = platform::localeDateTimeText(kMoment);
        EXPECT_EQ(platform::toUtf8(shown), date + " " + time) << name;
        if (name != "C") {
            EXPECT_EQ(date, "17.12.2026") << name;
        }

        // A date picker shows the same date.
        CKavoCtrlDateTimePicker picker;
        picker.setDateTime(QDateTime::fromSecsSinceEpoch(kMoment));
        EXPECT_EQ(picker.text().toStdString(), date) << name;
        EXPECT_EQ(picker.date(), QDate(2026, 12, 17)) << name;

        // The log viewer shows each line's stamp in that form, the rest of the line as it is.
        EXPECT_EQ(LogDlgModel::withLocaleTimes(u"2026/12/17 18:34:20 Copy File: /a/b.txt\n"
                                               u"2026/12/17 18:34:20 \tmore\nno stamp here\n"),
                  shown + u" Copy File: /a/b.txt\n" + shown + u" \tmore\nno stamp here\n")
            << name;
    }
    ::tzset();
}
