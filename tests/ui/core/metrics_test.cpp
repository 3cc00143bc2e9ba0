/*
 * Checks the integer scaling that turns sizes given at 96 dpi into pixels, from the rounding of
 * mulDiv up to the metric sets computed from a _DPI_STATE. A state is either built here as already
 * read, with fixed dpi values, or left unread so that the first scaling call fetches them through
 * the function given to setDpiReader. The last test covers the one metric that depends on the time
 * zone instead of the dpi.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/TestEnv.h"
#include "ui/core/DpiState.h"
#include "ui/core/LayoutMetrics.h"

TEST(MulDiv, RoundsHalfAwayFromZeroInSixtyFourBits) {
    struct Case {
        std::int32_t n, num, den, expected;
    } cases[] = {
        {67, 120, 96, 84},          // 83.75
        {1, 1, 2, 1},               // 0.5 up
        {-1, 1, 2, -1},             // -0.5 away from zero
        {3, 1, -2, -2},             // -1.5
        {-3, -1, 2, 2},             // 1.5
        {2, 144, 96, 3},
        {100000, 100000, 100000, 100000},  // the product needs 64 bits
        {5, 7, 0, -1},              // divisor 0
        {2147483647, 2, 1, -1},     // does not fit
        {-2147483647, 1, 1, -2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(mulDiv(c.n, c.num, c.den), c.expected) << c.n << "*" << c.num << "/" << c.den;
}

TEST(LayoutMetrics, TablesAtNinetySixOneTwentyAndOneFortyFourDpi) {
    // Each column is its 96 dpi value times dpi/96, halves rounded up: 67 gives 83.75, so 84, at
    // 120 dpi and 100.5, so 101, at 144. The last column is a difference and shrinks instead.
    struct Row {
        std::int32_t dpi, footerWidth, textFit, iconLarge, fontNormal, titleBand, bottomTop, checkSize, editClipExtra;
    } rows[] = {
        {96, 67, 51, 48, 15, 67, 395, 12, 2},
        {120, 84, 64, 60, 19, 84, 494, 15, 1},   // clip extra: 4 - mulDiv(2,120,96) = 4 - 3 (2.5 rounds up)
        {144, 101, 77, 72, 23, 101, 593, 18, 1},
    };
    for (const Row& r : rows) {
        _DPI_STATE s{true, r.dpi, r.dpi};
        UiMetrics m = computeUiMetrics(s);
        ControlMetrics c = computeControlMetrics(s);
        EXPECT_EQ(m.UI_FOOTER_BUTTON_WIDTH, r.footerWidth) << r.dpi;
        EXPECT_EQ(m.UI_FOOTER_TEXT_FIT, r.textFit) << r.dpi;
        EXPECT_EQ(m.UI_ICON_LARGE, r.iconLarge) << r.dpi;
        EXPECT_EQ(m.UI_FONT_NORMAL, r.fontNormal) << r.dpi;
        EXPECT_EQ(m.UI_TITLE_BAND_HEIGHT, r.titleBand) << r.dpi;
        EXPECT_EQ(m.UI_MAIN_BOTTOM_TOP, r.bottomTop) << r.dpi;
        EXPECT_EQ(c.UI_CHECK_BOX_SIZE, r.checkSize) << r.dpi;
        EXPECT_EQ(c.UI_EDIT_CLIP_EXTRA, r.editClipExtra) << r.dpi;
    }
}

TEST(LayoutMetrics, HeightsFollowTheHorizontalResolution) {
    // The two resolutions differ on purpose: 67 becomes 84 by the horizontal 120 but would stay 67
    // by the vertical 96.
    _DPI_STATE s{true, 120, 96};
    UiMetrics m = computeUiMetrics(s);
    EXPECT_EQ(m.UI_TITLE_BAND_HEIGHT, 84);
    EXPECT_EQ(m.UI_MAIN_BOTTOM_HEIGHT, 63);  // 62.5 up
    EXPECT_EQ(m.UI_FONT_LARGE, 23);          // 22.5 up
    EXPECT_EQ(scaleY(s, 67), 67);            // only scaleY itself takes the vertical one
}

TEST(DpiState, AStateNotReadAsksTheReaderOnceAndStaysReadWhenItFails) {
    int asked = 0;
    setDpiReader([&](std::int32_t& x, std::int32_t& y) {
        ++asked;
        x = 144;
        y = 192;
        return true;
    });
    // Default-built, so not read yet: scaleX triggers the reader, and scaleY then uses the values
    // already stored.
    _DPI_STATE s;
    EXPECT_EQ(scaleX(s, 10), 15);
    EXPECT_EQ(scaleY(s, 10), 20);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(s.read);

    setDpiReader([&](std::int32_t&, std::int32_t&) {
        ++asked;
        return false;  // no screen
    });
    _DPI_STATE none;
    // A reader that returns false leaves 96 dpi in effect, so 10 stays 10.
    EXPECT_EQ(scaleX(none, 10), 10);
    EXPECT_TRUE(none.read);
    EXPECT_EQ(scaleX(none, 10), 10);
    EXPECT_EQ(asked, 2);
    // The reader captures a local by reference, so it has to go before the test returns.
    setDpiReader({});
}

TEST(LayoutMetrics, TimeNeverIsTheLocalLastDayOfTheYearThreeThousand) {
    struct Zone {
        const char* tz;
        std::int64_t expected;
    } zones[] = {{"UTC", 32535129600LL}, {"Europe/Berlin", 32535129600LL - 3600}};
    // Midnight in Berlin comes an hour before midnight UTC in winter, hence the 3600 seconds less.
    for (const Zone& z : zones) {
        testenv::ScopedEnv env({{"TZ", std::string(z.tz)}});
        tzset();
        _DPI_STATE s{true, 96, 96};
        EXPECT_EQ(computeUiMetrics(s).UI_TIME_NEVER, z.expected) << z.tz;
        EXPECT_EQ(uiTimeNever(), z.expected) << z.tz;
    }
    tzset();
}
