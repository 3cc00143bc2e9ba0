/*
 * Fixes the byte layout and the failure rules of CArchive, which stores values through a buffer
 * into a file object and loads them back the same way. Memory files supply exact bytes to compare,
 * while the CArchiveFile tests use real files and a device that is always full. Values can wait in
 * the buffer until Close or Flush, so write errors may surface there and not at the value that
 * caused them. Failures arrive as CArchiveException, and the tests check its cause, not merely
 * that something was thrown.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sys/stat.h>

#include "common/archive/Archive.h"
#include "common/archive/ArchiveEncoding.h"
#include "common/archive/ArchiveFile.h"
#include "common/archive/MemArchiveFile.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

namespace {

using Cause = CArchiveException::Cause;

// Runs the body on a storing archive over memory and returns what reached the file. Close has to
// come before the bytes are read, or values still in the buffer would be missing. A small
// bufferSize brings the buffer's edges into play.
std::vector<std::uint8_t> stored(const std::function<void(CArchive&)>& body, std::size_t bufferSize = 4096) {
    CMemArchiveFile file;
    CArchive ar(file, CArchive::store, bufferSize);
    body(ar);
    ar.Close();
    return file.bytes();
}

// Exceptions of other types pass through. When nothing is thrown, the closed at the end is only a
// value to return; ADD_FAILURE has already failed the test, even one that expects closed.
Cause causeOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const CArchiveException& e) {
        return e.cause();
    }
    ADD_FAILURE() << "no CArchiveException";
    return Cause::closed;
}

TEST(Archive, NumbersAreLittleEndianInTheirExactSizes) {
    auto bytes = stored([](CArchive& ar) {
        // The casts select the operator and with it the size written: -2 becomes FE as 8 bits and
        // FE FF as 16, and 0x1234 becomes 34 12.
        ar << std::int8_t(-2) << std::uint8_t(0x7F) << std::int16_t(-2) << std::uint16_t(0x1234)
           << std::int32_t(-2) << std::uint32_t(0x89ABCDEF) << std::int64_t(-2)
           << std::uint64_t(0x0102030405060708ull);
    });
    EXPECT_EQ(bytes, testenv::hexBytes("FE 7F  FE FF  34 12  FE FF FF FF  EF CD AB 89"
                                       "  FE FF FF FF FF FF FF FF  08 07 06 05 04 03 02 01"));

    CMemArchiveFile file(bytes);
    CArchive ar(file, CArchive::load);
    std::int8_t i8; std::uint8_t u8; std::int16_t i16; std::uint16_t u16;
    std::int32_t i32; std::uint32_t u32; std::int64_t i64; std::uint64_t u64;
    ar >> i8 >> u8 >> i16 >> u16 >> i32 >> u32 >> i64 >> u64;
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u8, 0x7F);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(u32, 0x89ABCDEFu);
    EXPECT_EQ(i64, -2);
    EXPECT_EQ(u64, 0x0102030405060708ull);
}

// Values that straddle the buffer's edge, and blocks larger than the buffer, come through whole
// and in order, both ways.
TEST(Archive, SmallBufferKeepsOrderAcrossItsEdges) {
    std::vector<std::uint8_t> block(100);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
    auto write = [&](CArchive& ar) {
        // A pair takes 5 bytes, so the 32-bit values drift across multiples of 16. In pair 6 the
        // value occupies bytes 31 to 34 and crosses the edge at 32.
        for (std::uint32_t i = 0; i < 40; ++i) ar << std::uint8_t(i) << (0xA0000000u + i);
        ar.Write(block.data(), block.size());
        ar << std::uint16_t(0xBEEF);
    };
    auto small = stored(write, 16);
    // The buffer size must not change the stored bytes. The total is 200 for the pairs, 100 for
    // the block and 2 for the tail, 302 in all.
    EXPECT_EQ(small, stored(write));
    ASSERT_EQ(small.size(), 40u * 5 + 100 + 2);

    for (std::size_t bufferSize : {16u, 4096u}) {
        CMemArchiveFile file(small);
        CArchive ar(file, CArchive::load, bufferSize);
        for (std::uint32_t i = 0; i < 40; ++i) {
            std::uint8_t b;
            std::uint32_t v;
            ar >> b >> v;
            ASSERT_EQ(b, i);
            ASSERT_EQ(v, 0xA0000000u + i);
        }
        std::vector<std::uint8_t> got(block.size());
        EXPECT_EQ(ar.Read(got.data(), got.size()), got.size());
        EXPECT_EQ(got, block);
        std::uint16_t tail;
        ar >> tail;
        EXPECT_EQ(tail, 0xBEEF);
        // A raw Read at the end returns 0, unlike the operators, which throw.
        EXPECT_EQ(ar.Read(got.data(), 1), 0u);
    }
}

TEST(Archive, NumberPastTheEndThrowsEndOfFile) {
    struct Case {
        const char* bytes;
        std::function<void(CArchive&)> read;
    };
    // Every row runs out before its last value is complete. With 01 02 03 read as two 16-bit
    // numbers, the first succeeds and the second finds a single byte; the GUID row has 10 of 16
    // bytes.
    const Case cases[] = {
        {"", [](CArchive& ar) { std::uint8_t v; ar >> v; }},
        {"01 02 03", [](CArchive& ar) { std::uint32_t v; ar >> v; }},
        {"01 02 03", [](CArchive& ar) { std::uint16_t a, b; ar >> a >> b; }},
        {"01 02 03 04 05 06 07", [](CArchive& ar) { std::int64_t v; ar >> v; }},
        {"0A 00 00 80 01 02 03 04", [](CArchive& ar) { std::int64_t t; archiveReadTime(ar, t); }},
        {"33 22 11 00 55 44 77 66 88 99", [](CArchive& ar) { GUID g; archiveReadGuid(ar, g); }},
        {"02 00 00 00 01 00 00", [](CArchive& ar) { std::int64_t v; archiveReadInt64(ar, v); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        CMemArchiveFile file(testenv::hexBytes(c.bytes));
        CArchive ar(file, CArchive::load);
        EXPECT_EQ(causeOf([&] { c.read(ar); }), Cause::endOfFile);
    }
}

TEST(Archive, WrongDirectionThrows) {
    // The input holds a readable line and a number, so the exceptions come from the direction and
    // not from a lack of data.
    CMemArchiveFile in(testenv::hexBytes("61 00 0A 00 01 00 00 00"));
    CArchive loading(in, CArchive::load);
    EXPECT_EQ(causeOf([&] { loading << std::uint32_t(1); }), Cause::writeWhileLoading);
    EXPECT_EQ(causeOf([&] { archiveWriteString(loading, u"a"); }), Cause::writeWhileLoading);
    EXPECT_EQ(causeOf([&] { loading.Write("x", 1); }), Cause::writeWhileLoading);

    CMemArchiveFile out;
    CArchive storing(out, CArchive::store);
    std::uint32_t v;
    std::u16string s;
    EXPECT_EQ(causeOf([&] { storing >> v; }), Cause::readWhileStoring);
    EXPECT_EQ(causeOf([&] { archiveReadString(storing, s); }), Cause::readWhileStoring);
    storing.Close();
    // The refused reads must leave nothing behind for Close to write.
    EXPECT_TRUE(out.bytes().empty());
}

TEST(Archive, UseAfterCloseThrows) {
    CMemArchiveFile file;
    CArchive ar(file, CArchive::store);
    ar << std::uint16_t(7);
    ar.Close();
    // A second Close does nothing: the two bytes are in the file once.
    ar.Close();
    EXPECT_EQ(file.bytes(), testenv::hexBytes("07 00"));
    EXPECT_EQ(causeOf([&] { ar << std::uint16_t(8); }), Cause::closed);
    EXPECT_EQ(causeOf([&] { ar.Flush(); }), Cause::closed);
}

// An archive that unwinds without Close must not hand a partial stream to its file.
TEST(Archive, DestroyedWithoutCloseWritesNothingMore) {
    CMemArchiveFile file;
    {
        CArchive ar(file, CArchive::store);
        archiveWriteString(ar, u"abc");
    }
    EXPECT_TRUE(file.bytes().empty());
}

TEST(ArchiveFile, WriteToAFullDeviceFailsAtFlushAndClose) {
    struct stat st{};
    // Skipped where the device is missing or is not a character device, since the writes below
    // would then not fail as expected.
    if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";

    {   // Buffered bytes fail when the archive closes.
        CArchiveFile file;
        ASSERT_EQ(file.openWrite(u"/dev/full"), S_OK);
        CArchive ar(file, CArchive::store);
        archiveWriteString(ar, u"abc");
        try {
            ar.Close();
            FAIL() << "Close succeeded on a full device";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.cause(), Cause::writeFailed);
            // The same code seen twice: 112 is 0x70, which forms the low part of the HRESULT
            // 0x80070070.
            EXPECT_EQ(e.osError(), 112u);  // disk full
            EXPECT_EQ(e.hresult(), static_cast<HRESULT>(0x80070070u));
        }
        // A Close that failed still leaves the archive closed, so the next store reports closed
        // and not another write failure.
        EXPECT_EQ(causeOf([&] { ar << std::uint8_t(1); }), Cause::closed);
        file.close();
    }
    {   // And when flushed explicitly.
        CArchiveFile file;
        ASSERT_EQ(file.openWrite(u"/dev/full"), S_OK);
        CArchive ar(file, CArchive::store);
        ar << std::uint32_t(1);
        EXPECT_EQ(causeOf([&] { ar.Flush(); }), Cause::writeFailed);
    }
    {   // A block larger than the buffer fails at once.
        CArchiveFile file;
        ASSERT_EQ(file.openWrite(u"/dev/full"), S_OK);
        CArchive ar(file, CArchive::store, 64);
        std::vector<std::uint8_t> block(1000, 0x55);
        // 1000 bytes do not fit the 64-byte buffer, so Write has to reach the device itself and
        // the error comes without a Flush.
        EXPECT_EQ(causeOf([&] { ar.Write(block.data(), block.size()); }), Cause::writeFailed);
    }
}

TEST(ArchiveFile, ReadsAFileAndReportsOpenFailures) {
    testenv::TempDir dir;
    // The letters T, S and K as 16-bit units, a line feed that ends the string, then 5 as a 32-bit
    // number.
    testenv::writeBytes(dir / "task.tsk", testenv::hexBytes("54 00 53 00 4B 00 0A 00 05 00 00 00"));
    CArchiveFile file;
    ASSERT_EQ(file.openRead(platform::fromUtf8(dir / "task.tsk")), S_OK);
    CArchive ar(file, CArchive::load);
    std::u16string header;
    std::uint32_t number = 0;
    // The string reader returns the archive, so the number can be read in the same expression. The
    // line feed is consumed but is not part of the header.
    archiveReadString(ar, header) >> number;
    EXPECT_EQ(header, u"TSK");
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(causeOf([&] { ar.Write("x", 1); }), Cause::writeWhileLoading);
    // The file object keeps the direction it was opened with and refuses the write by itself, even
    // without the archive in between.
    EXPECT_EQ(causeOf([&] { file.write("x", 1); }), Cause::writeWhileLoading);
    ar.Close();
    file.close();

    CArchiveFile missing;
    // A missing file in an existing directory gives code 2, a missing directory code 3. The same
    // object is tried twice and stays closed after both failures.
    EXPECT_EQ(missing.openRead(platform::fromUtf8(dir / "none.tsk")), static_cast<HRESULT>(0x80070002u));
    EXPECT_EQ(missing.openRead(platform::fromUtf8(dir / "no/none.tsk")), static_cast<HRESULT>(0x80070003u));
    EXPECT_FALSE(missing.isOpen());
}

} // namespace
