#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "engine/filter/LocalSeconds.h"
#include "engine/filter/SyncFilter.h"
#include "support/TestEnv.h"

namespace {

// Central European rules (the rules of Europe/Berlin), spelled out so that no zone database
// is needed: summer time from the last Sunday of March 02:00 to the last Sunday of October 03:00.
class SyncFilterDates : public ::testing::Test {
protected:
    void SetUp() override { tzset(); }
    void TearDown() override {
        env_.reset();
        tzset();
    }
    std::unique_ptr<testenv::ScopedEnv> env_ =
        std::make_unique<testenv::ScopedEnv>(std::map<std::string, std::optional<std::string>>{
            {"TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3")}});
};

std::int64_t utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<std::int64_t>(timegm(&t));
}

KVFILETIME fileTime(std::int64_t unixSeconds, std::uint64_t extraTicks = 0) {
    return KVFILETIME::fromTicks(kFileTimeUnixEpoch + static_cast<std::uint64_t>(unixSeconds) * 10000000u + extraTicks);
}

_DUVA_SYNC_ITEM file(const std::u16string& name, std::uint32_t attributes = 0) {
    _DUVA_SYNC_ITEM it;
    it.name = name;
    it.relativePath = name;
    it.attributes = attributes;
    return it;
}

std::int32_t excludedBy(const CSyncFilter& f, const _DUVA_TASK_OPTIONS& o, const _DUVA_SYNC_ITEM& it) {
    std::int32_t excluded = -1;
    EXPECT_EQ(f.getFilterResult(o, it, excluded), S_OK);
    return excluded;
}

} // namespace

TEST(SyncFilter, FileNamePatternTable) {
    struct Row {
        const char16_t* patterns;
        const char16_t* name;
        bool kept;
    };
    const Row rows[] = {
        {u"*.jpg; desktop.ini ;;", u"Photo.JPG", true},
        {u"*.jpg; desktop.ini ;;", u"DESKTOP.ini", true},
        {u"*.jpg; desktop.ini ;;", u"Notes.txt", false},
        {u" ; ;", u"Notes.txt", false},   // no entries: every file is left out
        {u"", u"a", false},
        {u"*.c", u".c", false},           // shorter than the pattern
        {u"*.c", u"a.c", true},
        {u"*.c", u"A.C", true},
        {u"*.c", u"a.cc", false},
        {u"*?x", u"abx", true},           // "?" right after "*" needs no character ...
        {u"*?x", u"ax", false},           // ... but the name must still be as long as the pattern
        {u"*?x", u"x", false},
        {u"a?c", u"abc", true},
        {u"a?c", u"ac", false},
        {u"a?c", u"abcd", false},
        {u"ab*", u"ab", false},           // a trailing "*" still counts toward the length
        {u"ab*", u"abZ", true},
        {u"*a?", u"xaab", true},          // the first "a" fails, a later one matches
        {u"a*b*c", u"aXbYc", true},
        {u"a*b*c", u"aXcYb", false},
        {u"*", u"", false},
        {u"*", u"anything", true},
        {u"report.txt", u"Report.TXT", true},
        {u"\u00e9*", u"\u00c9t\u00e9", false},  // only a to z are folded
        {u"\u00e9*", u"\u00e9t\u00e9", true},
    };
    CSyncFilter filter(DATA_TYPE_FILE);
    for (const Row& r : rows) {
        _DUVA_TASK_OPTIONS o;
        o.nameFilterOn = 1;
        o.patternList = r.patterns;
        EXPECT_EQ(excludedBy(filter, o, file(r.name)), r.kept ? 0 : 1)
            << "patterns '" << std::string(r.patterns, r.patterns + std::char_traits<char16_t>::length(r.patterns))
            << "' name #" << (&r - rows);
    }
}

TEST(SyncFilter, AttributeFilterDecidesFirst) {
    CSyncFilter filter(DATA_TYPE_FILE);
    _DUVA_TASK_OPTIONS o;
    o.attributeFilterOn = 1;
    o.attributeMask = TASK_ATTRIB_HIDDEN;
    o.nameFilterOn = 1;
    o.patternList = u"*.txt";
    // A bound without a calendar day would fail the date filter: it must not be reached.
    o.dateFilterOn = 1;
    o.lowerBoundOn = 1;
    o.lowerDate = INT64_MAX;
    EXPECT_EQ(excludedBy(filter, o, file(u"a.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE)), 1);

    std::int32_t excluded = -1;
    EXPECT_NE(filter.getFilterResult(o, file(u"a.txt", FILE_ATTRIBUTE_READONLY), excluded), S_OK);
    o.dateFilterOn = 0;
    EXPECT_EQ(excludedBy(filter, o, file(u"a.txt", FILE_ATTRIBUTE_READONLY)), 0);
    o.attributeFilterOn = 0;
    EXPECT_EQ(excludedBy(filter, o, file(u"a.txt", FILE_ATTRIBUTE_HIDDEN)), 0);
}

TEST(SyncFilter, MailSenderAndSubject) {
    CSyncFilter filter(DATA_TYPE_EMAIL);
    _DUVA_TASK_OPTIONS o;
    o.senderFilterOn = 1;
    o.senderList = u"ann; corp";
    auto message = [](std::u16string senderName, std::u16string address, std::u16string subject) {
        _DUVA_SYNC_ITEM m;
        m.senderName = std::move(senderName);
        m.senderAddress = std::move(address);
        m.name = std::move(subject);
        return m;
    };
    EXPECT_EQ(excludedBy(filter, o, message(u"Ann Lee", u"lee@example.org", u"x")), 0);
    EXPECT_EQ(excludedBy(filter, o, message(u"Bob", u"bob@Corp.example", u"x")), 0);
    EXPECT_EQ(excludedBy(filter, o, message(u"Bob", u"bob@example.org", u"x")), 1);

    // The subject text is matched whole, semicolon and blank included.
    o.senderFilterOn = 0;
    o.nameFilterOn = 1;
    o.patternList = u"report; weekly";
    EXPECT_EQ(excludedBy(filter, o, message(u"", u"", u"RE: Report; Weekly numbers")), 0);
    EXPECT_EQ(excludedBy(filter, o, message(u"", u"", u"weekly report")), 1);
    o.patternList.clear();
    EXPECT_EQ(excludedBy(filter, o, message(u"", u"", u"anything")), 0);

    // Mail tasks never look at attributes; file tasks never at senders.
    _DUVA_TASK_OPTIONS attr;
    attr.attributeFilterOn = 1;
    attr.attributeMask = TASK_ATTRIB_HIDDEN;
    EXPECT_EQ(excludedBy(filter, attr, file(u"m", FILE_ATTRIBUTE_HIDDEN)), 0);
    EXPECT_EQ(excludedBy(CSyncFilter(DATA_TYPE_FILE), o, message(u"Bob", u"b", u"a")), 1);
}

TEST_F(SyncFilterDates, DateBoundsTable) {
    struct Row {
        const char* what;
        int lowerOn, upperOn;
        std::int64_t lower, upper;
        KVFILETIME time;
        std::int32_t excluded;
    };
    // Local dates in May are UTC+2. The bounds are stored at some hour of their day.
    const std::int64_t may10 = utc(2010, 5, 10, 13, 30);
    const std::int64_t may1 = utc(2010, 5, 1, 20, 0);
    // 2021-03-28 has 23 hours (summer time starts), 2021-10-31 has 25.
    const std::int64_t mar28 = utc(2021, 3, 28, 10);
    const std::int64_t oct31 = utc(2021, 10, 31, 10);
    const Row rows[] = {
        {"both, stored in reverse: inside", 1, 1, may10, may1, fileTime(utc(2010, 5, 5, 10)), 0},
        {"both: last second of the later day", 1, 1, may10, may1, fileTime(utc(2010, 5, 10, 21, 59, 59)), 0},
        {"both: first second after", 1, 1, may10, may1, fileTime(utc(2010, 5, 10, 22)), 1},
        {"both: first second of the earlier day", 1, 1, may10, may1, fileTime(utc(2010, 4, 30, 22)), 0},
        {"both: last second before", 1, 1, may10, may1, fileTime(utc(2010, 4, 30, 21, 59, 59)), 1},
        {"lower only: before", 1, 0, may10, 0, fileTime(utc(2010, 5, 9, 21, 59, 59)), 1},
        {"lower only: at midnight", 1, 0, may10, 0, fileTime(utc(2010, 5, 9, 22)), 0},
        {"lower only: far later", 1, 0, may10, 0, fileTime(utc(2030, 1, 1)), 0},
        {"upper only: far earlier", 0, 1, 0, may1, fileTime(utc(1999, 1, 1)), 0},
        {"upper only, short day: last second", 0, 1, 0, mar28, fileTime(utc(2021, 3, 28, 21, 59, 59)), 0},
        {"upper only, short day: fractions dropped", 0, 1, 0, mar28,
         fileTime(utc(2021, 3, 28, 21, 59, 59), 9999999), 0},
        {"upper only, short day: next midnight", 0, 1, 0, mar28, fileTime(utc(2021, 3, 28, 22)), 1},
        {"both, short day: first second", 1, 1, mar28, mar28, fileTime(utc(2021, 3, 27, 23)), 0},
        {"both, short day: before", 1, 1, mar28, mar28, fileTime(utc(2021, 3, 27, 22, 59, 59)), 1},
        {"both, long day: 25th hour", 1, 1, oct31, oct31, fileTime(utc(2021, 10, 31, 22, 30)), 0},
        {"both, long day: after", 1, 1, oct31, oct31, fileTime(utc(2021, 10, 31, 23)), 1},
        {"both, long day: before", 1, 1, oct31, oct31, fileTime(utc(2021, 10, 30, 21, 59, 59)), 1},
        {"no bound on", 0, 0, may10, may10, fileTime(utc(1990, 1, 1)), 0},
    };
    for (std::uint32_t dataType : {DATA_TYPE_FILE, DATA_TYPE_EMAIL}) {
        CSyncFilter filter(dataType);
        for (const Row& r : rows) {
            _DUVA_TASK_OPTIONS o;
            o.dateFilterOn = 1;
            o.lowerBoundOn = r.lowerOn;
            o.upperBoundOn = r.upperOn;
            o.lowerDate = r.lower;
            o.upperDate = r.upper;
            _DUVA_SYNC_ITEM it = file(u"a.txt");
            it.time = r.time;
            EXPECT_EQ(excludedBy(filter, o, it), r.excluded) << r.what << " (data type " << dataType << ")";
        }
    }
}

TEST_F(SyncFilterDates, BoundWithoutCalendarDayFails) {
    CSyncFilter filter(DATA_TYPE_FILE);
    _DUVA_TASK_OPTIONS o;
    o.dateFilterOn = 1;
    o.upperBoundOn = 1;
    o.upperDate = INT64_MAX;
    std::int32_t excluded = -1;
    EXPECT_EQ(filter.getFilterResult(o, file(u"a"), excluded), E_INVALIDARG);
}

TEST_F(SyncFilterDates, LocalSecondsDropFractionsAndEarlyYears) {
    const std::int64_t t = utc(2015, 6, 1, 8, 0, 10);
    EXPECT_EQ(engine::localSecondsFromFileTime(fileTime(t, 9000000)), t);
    EXPECT_EQ(engine::localSecondsFromFileTime(fileTime(t)), t);
    // Before 1900 everything counts as 0; 1601 is the first file time.
    EXPECT_EQ(engine::localSecondsFromFileTime(KVFILETIME::fromTicks(0)), 0);
    EXPECT_EQ(engine::localSecondsFromFileTime(fileTime(utc(1899, 12, 31, 12))), 0);
    EXPECT_EQ(engine::localSecondsFromFileTime(fileTime(utc(1950, 1, 1))), utc(1950, 1, 1));
    // The last second before 1970 is a time like any other, not a failure.
    EXPECT_EQ(engine::localSecondsFromFileTime(fileTime(-1, 5000000)), -1);
}

TEST_F(SyncFilterDates, LocalSecondsAroundEachChangeOfTheClockAreThoseOfTheCalendarTime) {
    // What the system makes of the local calendar time, asked afresh for every second looked at.
    auto calendar = [](std::int64_t t) {
        std::time_t secs = static_cast<std::time_t>(t);
        std::tm local{};
        localtime_r(&secs, &local);
        local.tm_isdst = -1;
        return static_cast<std::int64_t>(std::mktime(&local));
    };
    const std::int64_t changes[] = {utc(2023, 3, 26, 1), utc(2023, 10, 29, 1)};
    int differing = 0;
    for (std::int64_t change : changes) {
        for (std::int64_t t = change - 30 * 3600; t <= change + 30 * 3600; t += 15 * 60) {
            const std::int64_t expected = calendar(t);
            EXPECT_EQ(engine::localSecondsFromFileTime(fileTime(t)), expected) << t;
            differing += expected != t;
        }
    }
    EXPECT_GT(differing, 0);   // the doubled hour is one of them

    // Asked in any order, near a change or far from it, again and again: the same seconds
    // (what one look found steady must not vouch for a time near a change).
    std::vector<std::int64_t> times;
    for (std::int64_t change : changes)
        for (std::int64_t t = change - 80 * 3600; t <= change + 80 * 3600; t += 7 * 60 + 13) times.push_back(t);
    for (int round = 0; round < 2; ++round) {
        std::shuffle(times.begin(), times.end(), std::mt19937(static_cast<unsigned>(round + 7)));
        for (std::int64_t t : times) ASSERT_EQ(engine::localSecondsFromFileTime(fileTime(t)), calendar(t)) << t;
    }
    std::sort(times.begin(), times.end());
    for (std::int64_t t : times) ASSERT_EQ(engine::localSecondsFromFileTime(fileTime(t)), calendar(t)) << t;

    // Another zone set meanwhile is the one used, with nothing else told.
    const std::int64_t doubled = utc(2023, 10, 29, 0, 30);
    testenv::ScopedEnv zone(std::map<std::string, std::optional<std::string>>{{"TZ", std::string("UTC0")}});
    EXPECT_EQ(engine::localSecondsFromFileTime(fileTime(doubled)), doubled);
    EXPECT_EQ(engine::localSecondsFromFileTime(fileTime(doubled + 3600)), doubled + 3600);
}
