/*
 * Pins down how the INI reader interprets a file: encodings, line ends, trimming, quotes, repeated
 * names, defaults, number parsing and buffer limits. Each test writes its own file into a
 * temporary folder and queries it through the `ini` functions. The main sample is paired with a
 * lookup table and run through every entry of `kForms`, so one set of expectations covers all
 * encodings; the other tests keep their cases in local tables or spell them out.
 */
#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "IniTestText.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace platform;
using namespace initest;

namespace {

// All characters here fit in Latin-1, so no form loses any. The accented ones matter: in Latin-1
// the ü is the single byte FC, which is not valid UTF-8, so the two forms without a mark differ in
// their bytes.
const std::u16string kSample =
    u"; Grüße, a leading comment\n"
    u"TopKey=outside any section\n"
    u"[General]\n"
    u"Name = Grüße  \n"
    u"Empty=\n"
    u"  Spaced Key  =\t padded value\t\n"
    u"Dup=first\n"
    u"dup=second\n"
    u"NoEquals\n"
    u";Commented=yes\n"
    u"   ; Indented=comment\n"
    u"Quoted=\"  in quotes  \"\n"
    u"Single='single'\n"
    u"Mixed=\"mixed'\n"
    u"Lone=\"\n"
    u"Inner=a\"b\"c\n"
    u"Equals=a=b\n"
    u"\n"
    u"[ Other Section ]\n"
    u"Name=other name\n"
    u"[ÄRGER]\n"
    u"Öl=Ölpreis\n"
    u"[general]\n"
    u"Late=from the second General\n"
    u"Dup=third\n"
    u"[Unclosed\n"
    u"k=in unclosed";  // no line end on the last line

struct Lookup {
    const char16_t* section;
    const char16_t* key;
    // nullopt means the key is not found, which is distinct from a key that is present with
    // nothing after the equals sign.
    std::optional<std::u16string> value;
};

// The first of several equal names wins, even across a repeated section: Dup gives "first", while
// Late is still found in the second [general]. One matching pair of quotes is removed and the
// spaces inside are kept; a lone or mismatched quote stays. The first equals sign splits the line,
// so Equals gives "a=b".
const Lookup kLookups[] = {
    {u"General", u"Name", u"Grüße"},
    {u"GENERAL", u"name", u"Grüße"},
    {u"General", u"Empty", u""},
    {u"general", u"spaced key", u"padded value"},
    {u"General", u"DUP", u"first"},
    {u"General", u"NoEquals", std::nullopt},
    {u"General", u"Commented", std::nullopt},
    {u"General", u";Commented", std::nullopt},
    {u"General", u"Indented", std::nullopt},
    {u"General", u"Quoted", u"  in quotes  "},
    {u"General", u"Single", u"single"},
    {u"General", u"Mixed", u"\"mixed'"},
    {u"General", u"Lone", u"\""},
    {u"General", u"Inner", u"a\"b\"c"},
    {u"General", u"Equals", u"a=b"},
    {u"General", u"Late", u"from the second General"},
    {u"other section", u"NAME", u"other name"},
    {u"Other Section", u"Late", std::nullopt},
    {u"ärger", u"öl", u"Ölpreis"},
    {u"Unclosed", u"K", u"in unclosed"},
    {u"General", u"TopKey", std::nullopt},
    {u"", u"TopKey", std::nullopt},
    {u"Missing", u"Name", std::nullopt},
};

} // namespace

TEST(IniRead, EveryEncodingReadsTheSameValues) {
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.name);
        testenv::TempDir dir;
        std::string file = dir / "sample.ini";
        writeFile(file, encodeAs(form.form, kSample, form.crlf));
        for (const auto& c : kLookups) {
            SCOPED_TRACE(toUtf8(c.section) + "/" + toUtf8(c.key));
            EXPECT_EQ(ini::readString(file, c.section, c.key), c.value);
        }
        // Names come in order of first appearance and in their first spelling, so [general] adds
        // no entry of its own.
        EXPECT_EQ(ini::sectionNames(file),
                  (std::vector<std::u16string>{u"General", u"Other Section", u"ÄRGER", u"Unclosed"}));
        // The second section's Late is appended and its Dup is not repeated. A line without an
        // equals sign yields no key.
        EXPECT_EQ(ini::keyNames(file, u"GENERAL"),
                  (std::vector<std::u16string>{u"Name", u"Empty", u"Spaced Key", u"Dup", u"Quoted", u"Single",
                                               u"Mixed", u"Lone", u"Inner", u"Equals", u"Late"}));
    }
}

TEST(IniRead, UnicodeFilesHoldCharactersBeyondLatin1) {
    const std::u16string text = u"[Язык]\nТекст=Привет, 世界 \U0001F600\n";
    // Latin-1 is left out because `encodeAs` would turn these letters into question marks. The
    // emoji takes two UTF-16 units, so a surrogate pair has to survive as well.
    for (Form form : {Form::Utf16Le, Form::Utf8Bom, Form::Utf8}) {
        testenv::TempDir dir;
        writeFile(dir / "u.ini", encodeAs(form, text, true));
        EXPECT_EQ(ini::readString(dir / "u.ini", u"язык", u"ТЕКСТ"), u"Привет, 世界 \U0001F600");
    }
}

TEST(IniRead, MissingFileGivesDefaults) {
    testenv::TempDir dir;
    std::string file = dir / "none.ini";
    EXPECT_EQ(ini::readString(file, u"S", u"k"), std::nullopt);
    EXPECT_EQ(ini::getString(file, u"S", u"k", u"dflt"), u"dflt");
    EXPECT_EQ(ini::getInt(file, u"S", u"k", -7), -7);
    EXPECT_TRUE(ini::sectionNames(file).empty());
    EXPECT_TRUE(ini::keyNames(file, u"S").empty());
}

TEST(IniRead, GetStringCutsToTheBufferAndCountsLikeWin32) {
    testenv::TempDir dir;
    std::string file = dir / "t.ini";
    writeFile(file, encodeAs(Form::Utf16Le, u"[S]\nv=abcdef\nempty=\n", true));
    struct Case {
        const char16_t* key;
        const char16_t* def;
        std::uint32_t size;
        std::uint32_t count;
        std::u16string text;
    };
    // The count leaves out the terminating zero and is the smaller of the text length and size-1.
    // For abcdef with size 6 that is 5: five letters and the zero fill the buffer. A default is
    // cut in the same way.
    const Case cases[] = {
        {u"v", u"", 1, 0, u""},
        {u"v", u"", 2, 1, u"a"},
        {u"v", u"", 6, 5, u"abcde"},     // cut: size-1
        {u"v", u"", 7, 6, u"abcdef"},    // exact fit
        {u"v", u"", 64, 6, u"abcdef"},
        {u"missing", u"xyz", 3, 2, u"xy"},
        {u"missing", u"xyz", 64, 3, u"xyz"},
        {u"missing", u"a", 64, 1, u"a"},
        {u"empty", u"xyz", 64, 0, u""},  // present but empty: not the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.key) + " size " + std::to_string(c.size));
        // Longer than the largest size used, 64, so that buf[c.size] is a valid element whose
        // filler shows where writing stopped.
        std::u16string buf(70, u'#');
        EXPECT_EQ(ini::getString(file, u"S", c.key, c.def, buf.data(), c.size), c.count);
        EXPECT_EQ(std::u16string(buf.data()), c.text);
        EXPECT_EQ(buf[c.size], u'#') << "wrote past the buffer";
    }
    char16_t untouched = u'#';
    // With size 0 there is no room even for the terminating zero, so nothing may be written.
    EXPECT_EQ(ini::getString(file, u"S", u"v", u"", &untouched, 0), 0u);
    EXPECT_EQ(untouched, u'#');
}

TEST(IniRead, GetIntTakesASignAndTheLeadingDigits) {
    struct Case {
        const char16_t* value;
        int expected;
    };
    // A sign counts only directly before a digit, so "- 5" gives 0, and reading stops at the first
    // other character, so "1 2" gives 1. Values out of range stop at the nearest int limit instead
    // of wrapping round.
    const Case cases[] = {
        {u"12", 12},
        {u"12abc", 12},
        {u"-5", -5},
        {u"+7", 7},
        {u"  42  ", 42},
        {u"007", 7},
        {u"abc", 0},
        {u"", 0},
        {u"-", 0},
        {u"- 5", 0},
        {u"1 2", 1},
        {u"\"15\"", 15},
        {u"2147483647", INT_MAX},
        {u"-2147483648", INT_MIN},
        {u"2147483648", INT_MAX},
        {u"99999999999999999999999", INT_MAX},
        {u"-99999999999999999999999", INT_MIN},
    };
    std::u16string text = u"[Numbers]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += u"k" + ascii(std::to_string(i)) + u"=" + cases[i].value + u"\n";
    testenv::TempDir dir;
    std::string file = dir / "n.ini";
    writeFile(file, encodeAs(Form::Utf16Le, text, true));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(toUtf8(cases[i].value));
        // No case expects -99, so getting it would mean the key was not found. A key that is
        // present but holds no number gives 0, not the default.
        EXPECT_EQ(ini::getInt(file, u"numbers", u"K" + ascii(std::to_string(i)), -99), cases[i].expected);
    }
    EXPECT_EQ(ini::getInt(file, u"Numbers", u"missing", -99), -99);
    EXPECT_EQ(ini::getInt(file, u"Nope", u"k0", 3), 3);
}

TEST(IniRead, EveryChangeOfTheFileIsSeenAtOnce) {
    testenv::TempDir dir;
    std::string file = dir / "c.ini";
    // Same size, rewritten in place: nothing but the bytes tells the versions apart.
    for (char v : std::string("123456789")) {
        // Quick rewrites can also share a file time, so a cached parse checked by size and time
        // could return the previous digit.
        writeFile(file, encodeAs(Form::Utf8, u"[S]\nk=" + std::u16string(1, char16_t(v)) + u"\n", false));
        EXPECT_EQ(ini::getInt(file, u"S", u"k", 0), v - '0');
    }
}
