/*
 * Checks a printf-like formatter that works on typed arguments, and the test that compares a
 * format's directives with an expected list. Mismatches must give harmless text, not undefined
 * reads as in C.
 */
#include <gtest/gtest.h>

#include "platform/text/Format.h"

using namespace platform;

TEST(Format, DirectivesTable) {
    EXPECT_EQ(format(u"Error Code: %x", 0x87100001u), u"Error Code: 87100001");
    EXPECT_EQ(format(u"%x", 0x0000abcdu), u"abcd");
    // The negative int is printed as its 32 bit pattern, not with a minus sign.
    EXPECT_EQ(format(u" Error Code = 0x%08X", static_cast<int>(0x80070005u)), u" Error Code = 0x80070005");
    EXPECT_EQ(format(u"%08X", 0x1Fu), u"0000001F");
    // The sign counts towards the width: -42 in %05d is -0042, five characters.
    EXPECT_EQ(format(u"%d|%5d|%-5d|%05d", -7, 42, 42, -42), u"-7|   42|42   |-0042");
    EXPECT_EQ(format(u"%04d", 7), u"0007");
    EXPECT_EQ(format(u"%u", -1), u"4294967295");
    EXPECT_EQ(format(u"%lld %I64d", 1LL << 40, -(1LL << 40)), u"1099511627776 -1099511627776");
    EXPECT_EQ(format(u"%s and %s", u"one", "two"), u"one and two");
    EXPECT_EQ(format(u"%.2s|%3s", u"abcdef", u"x"), u"ab|  x");
    EXPECT_EQ(format(u"%d.%03d: ", 12, 5), u"12.005: ");
    EXPECT_EQ(format(u"100%%"), u"100%");
    EXPECT_EQ(format(u"%c", u"Z"), u"Z");
    // 2.25 is exact in binary, so this is a true tie and rounds to the even digit.
    EXPECT_EQ(format(u"%.1f", 2.25), u"2.2");
}

TEST(Format, MismatchedArgumentsCannotReadPastTheList) {
    // Missing arguments print as nothing, which leaves the two spaces of the format.
    EXPECT_EQ(format(u"%s %s %d"), u"  ");
    EXPECT_EQ(format(u"%d", u"text"), u"text");   // a text where a number was expected prints as text
    EXPECT_EQ(format(u"%s", 12), u"12");
    EXPECT_EQ(format(u"%n%q"), u"%n%q");            // unknown directives are copied, never acted on
}

TEST(Format, PlaceholderCheckTable) {
    // expected has one letter per directive in order; %i counts as d and %% as none.
    struct Case { const char16_t* fmt; const char* expected; bool ok; };
    const Case cases[] = {
        {u"Failed: %s (%d)", "sd", true},
        {u"Failed: %s (%i)", "sd", true},
        {u" Error Code = 0x%08X", "x", true},
        {u"No placeholders", "", true},
        {u"100%% done", "", true},
        {u"%s%s", "s", false},
        {u"%d", "s", false},
        {u"%n", "", false},
        {u"50% off", "", false},   // a stray '%' would be a directive to a printf-style reader
    };
    for (const auto& c : cases) EXPECT_EQ(hasPlaceholders(c.fmt, c.expected), c.ok) << (const char*)c.expected;
}
