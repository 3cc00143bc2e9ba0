// Compressed RTF and the plain-text conversions of message bodies.
#include <gtest/gtest.h>

#include <random>

#include "msgstore/core/RtfCompression.h"
#include "msgstore/core/RtfText.h"

using namespace msgstore;

// Round trips alone cannot prove the format, since the same mistake in packing and unpacking would
// cancel out. Bytes made elsewhere can.
TEST(MsgRtf, DecompressesThePublishedSample) {
    // "{\rtf1\ansi\ansicpg1252\pard hello world}\r\n" as the format's description compresses it.
    Bytes sample = {0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1, 0xc5, 0xc7, 0xa7,
                    0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20,
                    0x68, 0x65, 0x6c, 0x09, 0x00, 0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f,
                    0xa0};
    auto text = rtf::decompress(sample);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");
    Bytes again = rtf::compress(*text);
    // The same text can be packed in more than one way, so the result is held to the sample's
    // length and not to its bytes.
    EXPECT_LE(again.size(), sample.size());
    EXPECT_EQ(rtf::decompress(again), text);
}

TEST(MsgRtf, CompressionRoundTripsAnyText) {
    // A fixed seed makes a failure repeatable.
    std::mt19937 rng(7);
    // Random bytes hardly compress, and 20000 of them run well past the format's 4096-byte
    // dictionary, as do the two repetitive inputs.
    std::string random(20000, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    std::string repetitive;
    for (int i = 0; i < 3000; ++i) repetitive += "\\par line " + std::to_string(i % 7) + "\r\n";
    for (const std::string& in : {std::string(), std::string("x"), std::string(5000, 'a'), random, repetitive}) {
        Bytes packed = rtf::compress(in);
        auto out = rtf::decompress(packed);
        ASSERT_TRUE(out) << in.size();
        EXPECT_EQ(*out, in);
        EXPECT_EQ(getU32(packed.data() + 8), rtf::kTypeCompressed);
        // The size field does not count its own 4 bytes.
        EXPECT_EQ(getU32(packed.data()), packed.size() - 4);
    }
    EXPECT_LT(rtf::compress(repetitive).size(), repetitive.size() / 4);
    EXPECT_EQ(rtf::decompress(rtf::storeUncompressed("{\\rtf1 x}")), std::string("{\\rtf1 x}"));
}

TEST(MsgRtf, MalformedDataIsRefused) {
    Bytes good = rtf::compress("{\\rtf1\\ansi hello hello hello}");
    // A 16-byte header comes first: packed size at 0, raw size at 4, type at 8 and CRC at 12. The
    // text has 30 characters, so setting byte 7 to 0x7F claims 0x7F00001E bytes. A packed size of
    // 3 would not even cover the 12 header bytes after it.
    Bytes badCrc = good;
    badCrc.at(20) ^= 1;  // a data byte: the CRC no longer matches
    Bytes hugeRaw = good;
    hugeRaw[7] = 0x7F;
    Bytes shortSize = good;
    shortSize[0] = 3;
    Bytes badType = good;
    badType[8] = 'X';
    for (const Bytes& b : {badCrc, hugeRaw, shortSize, badType, Bytes(good.begin(), good.begin() + 20), Bytes(10, 0)})
        EXPECT_FALSE(rtf::decompress(b));
}

TEST(MsgRtf, PlainTextSurvivesTheRtfForm) {
    // Braces and backslashes are RTF syntax and need escaping. The last text goes beyond ASCII,
    // and its final character takes two UTF-16 units.
    const std::u16string cases[] = {
        u"",
        u"one line",
        u"a{b}c\\d\r\nsecond\tcolumn",
        u"caf\u00e9 \u20ac 50 \u6f22\u5b57 \U0001F600",
    };
    for (const auto& text : cases) EXPECT_EQ(rtf::toPlainText(rtf::fromPlainText(text)), text);
    // Bare line feeds become paragraph ends.
    EXPECT_EQ(rtf::toPlainText(rtf::fromPlainText(u"a\nb")), u"a\r\nb");
}

TEST(MsgRtf, TextOfForeignRtfSkipsTablesAndReadsEscapes) {
    std::string rtfText =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
        "{\\*\\generator Writer;}{\\info{\\title T}}\\pard Hello \\'e9t\\'e9\\par\n"
        "\\uc1\\u8364?5 \\b bold\\b0\\tab x\\line y}";
    EXPECT_EQ(rtf::toPlainText(rtfText), u"Hello \u00e9t\u00e9\r\n\u20ac5 bold\tx\r\ny");
}
