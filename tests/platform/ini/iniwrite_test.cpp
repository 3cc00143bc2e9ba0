/*
 * Runs ini::writeString on real files in temporary folders and compares whole files byte for byte,
 * so that an edit is seen to change its own line and leave comments, blank lines, encoding and
 * line ends alone. One fixture text goes through a table of edits in each form listed in kForms.
 * An absent value asks for a key to be deleted, an absent key for its whole section. Other tests
 * read results back through ini::readString and ini::sectionNames, or check that a refusal leaves
 * file and folder as they were.
 */
#include <algorithm>
#include <dirent.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "IniTestText.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace platform;
using namespace initest;

namespace {

// Sorted because readdir gives entries in no set order, and callers compare with a literal list. A
// folder that cannot be opened looks the same as an empty one.
std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Changes the first match only. A text that is not found is recorded as a failure and the input
// comes back unchanged, so a mistyped table entry does not pass unnoticed as an edit that changes
// nothing.
std::u16string replaced(std::u16string text, std::u16string_view from, std::u16string_view to) {
    auto pos = text.find(from);
    EXPECT_NE(pos, std::u16string::npos) << toUtf8(from);
    if (pos != std::u16string::npos) text.replace(pos, from.size(), to);
    return text;
}

// Written with bare LF; encodeAs gets the line end choice as its own argument. The comments, the
// padding around "b = two" and the blank lines are there to be lost or moved by a careless
// rewrite.
const std::u16string kFixture =
    u"; Grüße\n"
    u"[First]\n"
    u"a=1\n"
    u"b = two  \n"
    u"\n"
    u"[Second]\n"
    u"; keep me\n"
    u"x=old\n"
    u"y=2\n"
    u"\n"
    u"[Third]\n"
    u"z=3\n";

// One writeString call and the complete text expected after it. For key and value, nullopt means
// delete while an empty value is written as "a=".
struct Edit {
    const char* what;
    const char16_t* section;
    std::optional<std::u16string_view> key;
    std::optional<std::u16string_view> value;
    std::u16string expected;
};

// Section and key spellings differ in case from the fixture on purpose. A new key goes after the
// last line of its section but before the blank line, so "w=9" follows "y=2" directly. Deleting
// [Second] also takes its comment and the blank line before [Third].
std::vector<Edit> edits() {
    return {
        {"replace in place, key spelling kept", u"SECOND", u"X", u"new", replaced(kFixture, u"x=old", u"x=new")},
        {"replace a padded value", u"First", u"b", u"2", replaced(kFixture, u"b = two  ", u"b=2")},
        {"empty value", u"First", u"a", u"", replaced(kFixture, u"a=1", u"a=")},
        {"value kept verbatim", u"First", u"a", u" \"q\" ", replaced(kFixture, u"a=1", u"a= \"q\" ")},
        {"new key at the end of its section", u"second", u"w", u"9", replaced(kFixture, u"y=2\n", u"y=2\nw=9\n")},
        {"new key in the last section", u"Third", u"n", u"5", kFixture + u"n=5\n"},
        {"new section at the end", u"Fourth", u"k", u"v", kFixture + u"[Fourth]\nk=v\n"},
        {"delete a key", u"Second", u"x", std::nullopt, replaced(kFixture, u"x=old\n", u"")},
        {"delete a section", u"second", std::nullopt, std::nullopt,
         replaced(kFixture, u"[Second]\n; keep me\nx=old\ny=2\n\n", u"")},
        {"delete the last section", u"Third", std::nullopt, std::nullopt, replaced(kFixture, u"[Third]\nz=3\n", u"")},
        {"same value: unchanged", u"Second", u"x", u"old", kFixture},
        {"delete a missing key: unchanged", u"Second", u"q", std::nullopt, kFixture},
        {"delete a missing section: unchanged", u"Nope", std::nullopt, std::nullopt, kFixture},
    };
}

} // namespace

TEST(IniWrite, EditsChangeOnlyTheirLineAndKeepTheEncoding) {
    for (const auto& form : kForms) {
        // A fresh folder for each pair of form and edit keeps the result of one edit out of the
        // next.
        for (const auto& e : edits()) {
            SCOPED_TRACE(std::string(form.name) + ": " + e.what);
            testenv::TempDir dir;
            std::string file = dir / "f.ini";
            writeFile(file, encodeAs(form.form, kFixture, form.crlf));
            EXPECT_EQ(ini::writeString(file, e.section, e.key, e.value), 0u);
            // The expected text is encoded the same way as the input, so a change of encoding or
            // line ends fails here even when the text is right.
            EXPECT_EQ(fileBytes(file), encodeAs(form.form, e.expected, form.crlf));
        }
    }
}

TEST(IniWrite, WrittenValuesReadBack) {
    testenv::TempDir dir;
    std::string file = dir / "f.ini";
    writeFile(file, encodeAs(Form::Utf16Le, kFixture, true));
    ASSERT_EQ(ini::writeString(file, u"First", u"a", u""), 0u);
    ASSERT_EQ(ini::writeString(file, u"Neu", u"Wert", u"Привет 世界"), 0u);
    // An empty value reads back as an empty string, whereas the deleted key further down reads
    // back as nullopt.
    EXPECT_EQ(ini::readString(file, u"first", u"A"), u"");
    EXPECT_EQ(ini::readString(file, u"neu", u"wert"), u"Привет 世界");
    ASSERT_EQ(ini::writeString(file, u"Second", u"x", std::nullopt), 0u);
    EXPECT_EQ(ini::readString(file, u"Second", u"x"), std::nullopt);
    ASSERT_EQ(ini::writeString(file, u"Third", std::nullopt, std::nullopt), 0u);
    // [Second] stays because it still holds y, and the added section comes last since names are
    // listed in file order.
    EXPECT_EQ(ini::sectionNames(file), (std::vector<std::u16string>{u"First", u"Second", u"Neu"}));
}

TEST(IniWrite, DeletingAKeyRemovesEveryCopyOfIt) {
    testenv::TempDir dir;
    std::string file = dir / "f.ini";
    // [S] and [s] count as one section and k and K as one key, so three copies must go while the k
    // in [T] stays.
    writeFile(file, encodeAs(Form::Utf8, u"[S]\nk=1\nK=2\n[T]\nk=t\n[s]\nk=3\nm=4\n", false));
    // Reading takes the first copy. Were only that one deleted, the next read would find 2 instead
    // of nothing.
    EXPECT_EQ(ini::readString(file, u"S", u"k"), u"1");
    ASSERT_EQ(ini::writeString(file, u"S", u"k", std::nullopt), 0u);
    EXPECT_EQ(ini::readString(file, u"S", u"k"), std::nullopt);
    EXPECT_EQ(fileBytes(file), "[S]\n[T]\nk=t\n[s]\nm=4\n");
    // Deleting the section removes both of its headers, whichever case they are spelled in.
    ASSERT_EQ(ini::writeString(file, u"s", std::nullopt, std::nullopt), 0u);
    EXPECT_EQ(fileBytes(file), "[T]\nk=t\n");
}

TEST(IniWrite, LastLineWithoutLineEndGetsOneBeforeANewLine) {
    struct Case {
        const char16_t* section;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"S", u"[S]\r\na=1\r\nb=2\r\n"},
        {u"T", u"[S]\r\na=1\r\n[T]\r\nb=2\r\n"},
    };
    for (const auto& c : cases) {
        testenv::TempDir dir;
        std::string file = dir / "f.ini";
        // The text already carries its CRLFs, so the line end argument stays false here and for
        // the expected bytes.
        writeFile(file, encodeAs(Form::Utf16Le, u"[S]\r\na=1", false));
        ASSERT_EQ(ini::writeString(file, c.section, u"b", u"2"), 0u);
        EXPECT_EQ(fileBytes(file), encodeAs(Form::Utf16Le, c.expected, false));
    }
}

TEST(IniWrite, Latin1FileStaysLatin1) {
    testenv::TempDir dir;
    std::string file = dir / "f.ini";
    // The literal is split before "e" because a hex escape would otherwise take that letter as
    // another digit.
    writeFile(file, "[S]\r\nk=Gr\xFC\xDF" "e\r\n");
    ASSERT_EQ(ini::writeString(file, u"S", u"n", u"ÄΩ"), 0u);
    EXPECT_EQ(fileBytes(file), "[S]\r\nk=Gr\xFC\xDF" "e\r\nn=\xC4?\r\n");  // what 8 bits cannot hold is '?'
}

TEST(IniWrite, NewFileIsUtf16LeWithBomAndCrlf) {
    // After the mark FF FE each character is two bytes, low byte first: the Cyrillic letter U+041F
    // is 1F 04.
    const auto expected = testenv::hexBytes(
        "FF FE 5B 00 53 00 5D 00 0D 00 0A 00 6B 00 3D 00 76 00 0D 00 0A 00 "  // [S] k=v
        "4B 00 32 00 3D 00 1F 04 0D 00 0A 00");                               // K2=П
    // A file of no bytes has no encoding to keep, so it must be treated like a missing one.
    for (bool emptyFileFirst : {false, true}) {
        SCOPED_TRACE(emptyFileFirst ? "empty file" : "no file");
        testenv::TempDir dir;
        std::string file = dir / "TaskNo.ini";
        if (emptyFileFirst) writeFile(file, "");
        ASSERT_EQ(ini::writeString(file, u"S", u"k", u"v"), 0u);
        // The second write has to append in the form the first one chose, without a second mark.
        ASSERT_EQ(ini::writeString(file, u"S", u"K2", u"П"), 0u);
        EXPECT_EQ(testenv::readBytes(file), expected);
    }
}

TEST(IniWrite, LineBreaksAndBracketsAreRefusedAndNothingIsTouched) {
    struct Case {
        const char* what;
        std::u16string section;
        std::optional<std::u16string> key;
        std::optional<std::u16string> value;
    };
    // The NUL case passes a length of 3, since a plain literal would stop after "a". Names are
    // checked when deleting as well as when writing.
    const Case cases[] = {
        {"CR in value", u"S", u"k", u"a\rb"},
        {"LF in value", u"S", u"k", u"a\nb"},
        {"CRLF at value end", u"S", u"k", u"ab\r\n"},
        {"NUL in value", u"S", u"k", std::u16string(u"a\0b", 3)},
        {"LF in key", u"S", u"k\n", u"v"},
        {"CR in key, deleting", u"S", u"k\r", std::nullopt},
        {"'=' in key", u"S", u"a=b", u"v"},
        {"key read as comment", u"S", u" ;k", u"v"},
        {"key read as section", u"S", u"[k", u"v"},
        {"LF in section", u"S\nT", u"k", u"v"},
        {"CR in section, deleting", u"S\r", std::nullopt, std::nullopt},
        {"'[' in section", u"[S", u"k", u"v"},
        {"']' in section", u"S]x", u"k", u"v"},
    };
    testenv::TempDir dir;
    std::string file = dir / "f.ini";
    const std::string before = encodeAs(Form::Utf16Le, kFixture, true);
    writeFile(file, before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The views point into strings owned by the table, and an absent entry stays nullopt so
        // that it still means delete.
        std::optional<std::u16string_view> key, value;
        if (c.key) key = *c.key;
        if (c.value) value = *c.value;
        EXPECT_EQ(ini::writeString(file, c.section, key, value), 87u);
        EXPECT_EQ(fileBytes(file), before);
        // Not even f.ini.lock may appear, so the arguments must be checked before the lock file is
        // made.
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"f.ini"});
    }
}

TEST(IniWrite, MissingFolderIsError3AndCreatesNothing) {
    testenv::TempDir dir;
    EXPECT_EQ(ini::writeString(dir / "nodir/f.ini", u"S", u"k", u"v"), 3u);
    EXPECT_TRUE(listFolder(dir.path()).empty());
}

TEST(IniWrite, ReadOnlyFileIsRefusedAndOtherModesAreKept) {
    testenv::TempDir dir;
    std::string file = dir / "f.ini";
    const std::string before = encodeAs(Form::Utf16Le, kFixture, true);
    writeFile(file, before);
    // There is no skip for root, whom mode bits do not stop from writing, so the refusal cannot
    // rest on a failed open alone.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_EQ(ini::writeString(file, u"S", u"k", u"v"), 5u);
    EXPECT_EQ(fileBytes(file), before);

    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(ini::writeString(file, u"S", u"k", u"v"), 0u);
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(IniWrite, LeavesOnlyTheFileAndItsLockBehind) {
    testenv::TempDir dir;
    std::string file = dir / "f.ini";
    // Repeated writes would show up any working file that is left behind after a save.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(ini::writeString(file, u"S", u"k" + ascii(std::to_string(i)), u"v"), 0u);
    ASSERT_EQ(ini::writeString(file, u"S", std::nullopt, std::nullopt), 0u);
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"f.ini", "f.ini.lock"}));
}
