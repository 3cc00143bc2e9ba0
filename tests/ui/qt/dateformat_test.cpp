// The locale's date form as the date pickers' display format.
#include <gtest/gtest.h>

#include <QDateTime>

#include "ui/qt/DateFormat.h"

TEST(DateFormat, StrftimePatternsBecomeQtFormatsThatWriteTheSameDate) {
    struct Case {
        const char* pattern;
        const char* format;
        const char* shows;  // 2026-12-17 18:04:09
    } cases[] = {
        {"%m/%d/%y", "MM'/'dd'/'yy", "12/17/26"},
        {"%d.%m.%Y", "dd'.'MM'.'yyyy", "17.12.2026"},
        {"%Y-%m-%d", "yyyy'-'MM'-'dd", "2026-12-17"},
        {"%e %b %Y", "d' 'MMM' 'yyyy", "17 Dec 2026"},
        {"%I:%M:%S %p", "hh':'mm':'ss' 'AP", "06:04:09 PM"},
        {"%H h %M", "HH' h 'mm", "18 h 04"},            // letters of the locale's text stay text
        {"%d'%m %%", "dd''MM' %'", "17'12 %"},         // a quote and a percent sign
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "yyyy'\xE5\xB9\xB4'MM'\xE6\x9C\x88'dd'\xE6\x97\xA5'",
         "2026\xE5\xB9\xB4" "12\xE6\x9C\x88" "17\xE6\x97\xA5"},
        {"%Q%m", "MM", "12"},                          // no counterpart: left out
    };
    const QDateTime moment(QDate(2026, 12, 17), QTime(18, 4, 9));
    for (const Case& c : cases) {
        const QString format = ui::qt::qtDisplayFormat(c.pattern);
        EXPECT_EQ(format, QString::fromUtf8(c.format)) << c.pattern;
        EXPECT_EQ(moment.toString(format), QString::fromUtf8(c.shows)) << c.pattern;
    }
}
