/*
 * Pins the bytes the archive helpers write and the way they read them back, with an in-memory file
 * in place of one on disk. Writing tests capture their output through stored and compare it with
 * hex text; reading tests feed hex bytes to a loading CArchive. Several of them read a second
 * value straight after the first, which reveals how many bytes the first one took. Texts are
 * UTF-16 units ended by a line feed, and units and integers alike go low byte first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "common/archive/ArchiveEncoding.h"
#include "common/archive/MemArchiveFile.h"
#include "support/TestEnv.h"

namespace {

using Cause = CArchiveException::Cause;
using Bytes = std::vector<std::uint8_t>;

// The archive is closed before the bytes are taken, because until then it may still hold some of
// them.
Bytes stored(const std::function<void(CArchive&)>& body) {
    CMemArchiveFile file;
    CArchive ar(file, CArchive::store);
    body(ar);
    ar.Close();
    return file.bytes();
}

TEST(ArchiveText, StoredBytes) {
    struct Case {
        std::u16string text;
        const char* bytes;
    };
    // The rows with a zero inside pass their length, since a plain literal would end at the zero
    // and never carry the rest. In the second of them the carriage return and line feed are not
    // refused either: the check for line breaks stops at the zero too.
    const Case cases[] = {
        {u"abc", "61 00 62 00 63 00 0A 00"},
        {u"", "0A 00"},
        {std::u16string(u"ab\0cd", 5), "61 00 62 00 0A 00"},  // only up to the first zero
        {std::u16string(u"ab\0\r\n", 5), "61 00 62 00 0A 00"},  // what follows the zero is not stored
        {u"\u00E9\u4E2D", "E9 00 2D 4E 0A 00"},
        {u"\U0001F600", "3D D8 00 DE 0A 00"},  // a surrogate pair, high unit first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(stored([&](CArchive& ar) { archiveWriteString(ar, c.text); }), testenv::hexBytes(c.bytes));
    }
}

TEST(ArchiveText, WriterRefusesLineBreaksAndWritesNothing) {
    for (std::u16string text : {u"a\rb", u"a\nb", u"\n", u"line\r\n", u"\r"}) {
        CMemArchiveFile file;
        CArchive ar(file, CArchive::store);
        // This byte goes in first to show that a refused text adds nothing, not even the "a"
        // before the break, and that the archive can still be closed normally afterwards.
        ar << std::uint8_t(0xEE);
        try {
            archiveWriteString(ar, text);
            ADD_FAILURE() << "accepted a line break";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.cause(), Cause::invalidArgument);
            EXPECT_EQ(e.hresult(), E_INVALIDARG);
        }
        ar.Close();
        EXPECT_EQ(file.bytes(), testenv::hexBytes("EE"));
    }
}

TEST(ArchiveText, ReadingRules) {
    struct Case {
        const char* name;
        const char* bytes;
        std::u16string first;
        std::u16string second;  // the text read right after, to show what the first consumed
    };
    // A carriage return ends the text but takes one more unit with it: a line feed is dropped,
    // anything else is kept. So a, CR, x, b, LF reads as "ax" and then "b". A second carriage
    // return is kept as that extra unit and does not start the rule again. At the end of the
    // stream, whole units already read are returned and a lone odd byte is dropped.
    const Case cases[] = {
        {"line feed ends and is dropped", "61 00 0A 00 62 00 0A 00", u"a", u"b"},
        {"carriage return and line feed", "61 00 0D 00 0A 00 62 00 0A 00", u"a", u"b"},
        {"carriage return keeps the unit after it", "61 00 0D 00 78 00 62 00 0A 00", u"ax", u"b"},
        {"carriage return twice keeps the second", "61 00 0D 00 0D 00 62 00 0A 00", u"a\r", u"b"},
        {"carriage return at the end", "61 00 0D 00", u"a", u""},
        {"end of stream", "", u"", u""},
        {"empty text", "0A 00", u"", u""},
        {"text cut by the end", "61 00 62 00", u"ab", u""},
        {"text cut inside a unit", "61 00 62", u"a", u""},
        {"surrogate pair", "3D D8 00 DE 0A 00 21 00 0A 00", u"\U0001F600", u"!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMemArchiveFile file(testenv::hexBytes(c.bytes));
        CArchive ar(file, CArchive::load);
        // Both start with content, so the rows that expect an empty text fail if a read leaves its
        // argument alone.
        std::u16string first = u"old", second = u"old";
        archiveReadString(archiveReadString(ar, first), second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

// archiveReadLine is the strict counterpart of archiveReadString: "61 00 62 00" gives "ab" there
// but throws here, as no line ending was met. A carriage return counts as an ending even when the
// stream stops right after it.
TEST(ArchiveText, WholeLinesOrTheEndOfTheStream) {
    struct Case {
        const char* bytes;
        // When false, the read must throw and the text field is not looked at.
        bool whole;
        std::u16string text;
    };
    const Case cases[] = {
        {"61 00 0A 00", true, u"a"},
        {"0A 00", true, u""},
        {"61 00 0D 00", true, u"a"},
        {"61 00 62 00", false, u""},
        {"61 00 62", false, u""},
        {"", false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        CMemArchiveFile file(testenv::hexBytes(c.bytes));
        CArchive ar(file, CArchive::load);
        std::u16string text = u"old";
        if (c.whole) {
            archiveReadLine(ar, text);
            EXPECT_EQ(text, c.text);
        } else {
            try {
                archiveReadLine(ar, text);
                ADD_FAILURE() << "no failure";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.cause(), Cause::endOfFile);
            }
        }
    }
}

TEST(ArchiveInt64, LowHalfFirst) {
    // The halves differ, 2 below and 1 above, so writing them in the wrong order would change the
    // bytes.
    EXPECT_EQ(stored([](CArchive& ar) { archiveWriteInt64(ar, std::int64_t((1ll << 32) + 2)); }),
              testenv::hexBytes("02 00 00 00 01 00 00 00"));
    EXPECT_EQ(stored([](CArchive& ar) { archiveWriteInt64(ar, std::int64_t(-2)); }),
              testenv::hexBytes("FE FF FF FF FF FF FF FF"));

    CMemArchiveFile file(testenv::hexBytes("02 00 00 00 01 00 00 00  FE FF FF FF FF FF FF FF"));
    CArchive ar(file, CArchive::load);
    std::uint64_t u = 0;
    std::int64_t s = 0;
    // The inner call runs first, so u takes the first eight bytes and s the next eight. One is
    // unsigned and the other signed, which covers both kinds of argument.
    archiveReadInt64(archiveReadInt64(ar, u), s);
    EXPECT_EQ(u, (1ull << 32) + 2);
    EXPECT_EQ(s, -2);
}

TEST(ArchiveGuid, OwnMemoryLayout) {
    // All sixteen bytes differ, so any swap shows. The first three fields come out low byte first,
    // 00112233 as 33 22 11 00, while the last eight bytes keep their order.
    const GUID g{0x00112233u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
    Bytes bytes = stored([&](CArchive& ar) { archiveWriteGuid(ar, g); });
    EXPECT_EQ(bytes, testenv::hexBytes("33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF"));

    CMemArchiveFile file(bytes);
    CArchive ar(file, CArchive::load);
    GUID back;
    archiveReadGuid(ar, back);
    EXPECT_EQ(back, g);
}

// A time takes 12 bytes: the four-byte marker 0x8000000A, then the seconds as a signed 64-bit
// number.
TEST(ArchiveTime, WrittenWithTheMarker) {
    EXPECT_EQ(stored([](CArchive& ar) { archiveWriteTime(ar, 1700000000); }),
              testenv::hexBytes("0A 00 00 80  00 F1 53 65 00 00 00 00"));
    EXPECT_EQ(stored([](CArchive& ar) { archiveWriteTime(ar, -1); }),
              testenv::hexBytes("0A 00 00 80  FF FF FF FF FF FF FF FF"));
}

TEST(ArchiveTime, ReadWithOrWithoutTheMarker) {
    struct Case {
        const char* bytes;
        std::int64_t seconds;
    };
    // The first four bytes decide the form. If they equal the marker, eight more follow; otherwise
    // they are the time itself. The last row is one above the marker, so it reads as the plain
    // negative time -2147483637.
    const Case cases[] = {
        {"0A 00 00 80  00 F1 53 65 00 00 00 00", 1700000000},
        {"0A 00 00 80  00 00 00 00 01 00 00 00", 1ll << 32},  // past 2038
        {"0A 00 00 80  FF FF FF FF FF FF FF FF", -1},
        {"00 F1 53 65", 1700000000},                          // an older writer's 4-byte time
        {"FF FF FF FF", -1},                                  // widened with its sign
        {"0B 00 00 80", static_cast<std::int32_t>(0x8000000Bu)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        Bytes bytes = testenv::hexBytes(c.bytes);
        // Follows the time in the stream. If a four-byte time took eight more bytes, or a marked
        // one took too few, next would not come out as 0x12345678.
        Bytes after = testenv::hexBytes("78 56 34 12");
        bytes.insert(bytes.end(), after.begin(), after.end());
        CMemArchiveFile file(bytes);
        CArchive ar(file, CArchive::load);
        std::int64_t t = 0;
        std::uint32_t next = 0;
        archiveReadTime(ar, t) >> next;
        EXPECT_EQ(t, c.seconds);
        EXPECT_EQ(next, 0x12345678u);  // nothing more was taken for the time
    }
}

} // namespace
