/*
 * Checks conversions between UTF-8, UTF-16 and Latin-1, and the case folding and length helpers.
 * Bytes that are not valid UTF-8 must survive a round trip.
 */
#include <gtest/gtest.h>

#include "platform/text/Utf.h"

using namespace platform;

TEST(Utf, ValidUtf8RoundTripsIncludingNonBmp) {
    std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    std::u16string u = fromUtf8(s);
    EXPECT_EQ(u, std::u16string(u"a\u00e9\u20ac\U0001F600z"));
    EXPECT_EQ(u.size(), 6u);  // the emoji is a surrogate pair
    EXPECT_EQ(toUtf8(u), s);
}

TEST(Utf, InvalidBytesMapToLoneSurrogatesAndBack) {
    // Each undecodable byte becomes the lone surrogate 0xDC00 plus the byte, so 0x80 gives DC80.
    // Going back yields the same bytes.
    struct Case { std::string bytes; std::u16string text; };
    const Case cases[] = {
        {"\xFF", u"\xDCFF"},
        {"a\x80" "b", u"a\xDC80" "b"},
        {"\xC3", u"\xDCC3"},                          // cut sequence
        {"\xC0\xAF", u"\xDCC0\xDCAF"},                // overlong '/' must not become '/'
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},      // encoded surrogate
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromUtf8(c.bytes), c.text);
        EXPECT_EQ(toUtf8(c.text), c.bytes);
    }
}

TEST(Utf, OtherLoneSurrogatesBecomeReplacementCharacter) {
    // D800 is outside the range used for such bytes, and DC10 would stand for an ASCII byte, which
    // is never escaped.
    EXPECT_EQ(toUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(toUtf8(u"\xDC10"), "\xEF\xBF\xBD");
}

TEST(Utf, Latin1NarrowingReplacesWhatDoesNotFit) {
    std::string out;
    EXPECT_TRUE(toLatin1(u"caf\u00e9", out));
    EXPECT_EQ(out, "caf\xE9");
    EXPECT_FALSE(toLatin1(u"\u20ac1", out));
    // The output is filled even when the result is false.
    EXPECT_EQ(out, "?1");
}

TEST(Utf, CaseFoldingCoversLettersBeyondAscii) {
    EXPECT_TRUE(equalsNoCase(u"Software\\Brimvale", u"SOFTWARE\\brimvale"));
    EXPECT_TRUE(equalsNoCase(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
    EXPECT_TRUE(equalsNoCase(u"\u043f\u0440\u0438\u0432\u0435\u0442", u"\u041f\u0420\u0418\u0412\u0415\u0422"));
    EXPECT_FALSE(equalsNoCase(u"ab", u"abc"));
    // Unfolded, B (0x42) would sort before a (0x61).
    EXPECT_LT(compareNoCase(u"apple", u"Banana"), 0);
    EXPECT_EQ(foldCase(u'\u00f7'), u'\u00f7');  // division sign has no case
}

TEST(Utf, LengthHelpersStopAtZero) {
    EXPECT_EQ(u16len(u"abc"), 3u);
    EXPECT_EQ(u16len(nullptr), 0u);
    // The explicit length keeps the embedded zero; without it the literal would end at ab.
    std::u16string s(u"ab\0cd", 5);
    EXPECT_EQ(untilNul(s), u"ab");
}
