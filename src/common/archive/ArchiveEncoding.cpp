/*
 * Encodes texts, 64-bit numbers, GUIDs and times with CArchive's reads, writes and number
 * operators. Each writer has a reader that must take the values in the same order, as the stream
 * carries nothing to find a lost position by. Both text readers use readText and differ in how
 * they treat a stream that ends before the line does.
 */
#include "common/archive/ArchiveEncoding.h"

#include <vector>

namespace {

constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kCarriageReturn = u'\r';

// One code unit, or false at the end of the stream (a lone last byte is dropped).
bool readUnit(CArchive& ar, char16_t& unit) {
    std::uint8_t b[2];
    if (ar.Read(b, 2) != 2) return false;
    unit = static_cast<char16_t>(b[0] | (b[1] << 8));
    return true;
}

} // namespace

CArchive& archiveWriteString(CArchive& ar, std::u16string_view text) {
    // Without a zero unit, find gives npos and the whole text is kept. The check below sees only
    // this part, so a line feed after a zero unit is no failure.
    std::u16string_view stored = text.substr(0, text.find(u'\0'));
    if (stored.find_first_of(u"\r\n") != std::u16string_view::npos)
        throw CArchiveException(CArchiveException::Cause::invalidArgument);
    // The text and its line feed go out in one Write: "ab" becomes 61 00 62 00 0A 00.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * (stored.size() + 1));
    auto add = [&bytes](char16_t c) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    };
    for (char16_t c : stored) add(c);
    add(kLineFeed);
    ar.Write(bytes.data(), bytes.size());
    return ar;
}

namespace {

// One text; false when the stream ended before a line feed or carriage return ended it.
bool readText(CArchive& ar, std::u16string& text) {
    std::u16string read;
    char16_t c = 0;
    bool ended = false;
    while (readUnit(ar, c)) {
        if (c == kLineFeed) {
            ended = true;
            break;
        }
        if (c == kCarriageReturn) {
            // A carriage return that is the last unit of the stream still ends the text, so
            // archiveReadLine accepts it.
            if (readUnit(ar, c) && c != kLineFeed) read.push_back(c);
            ended = true;
            break;
        }
        read.push_back(c);
    }
    text = std::move(read);
    return ended;
}

} // namespace

CArchive& archiveReadString(CArchive& ar, std::u16string& text) {
    readText(ar, text);
    return ar;
}

CArchive& archiveReadLine(CArchive& ar, std::u16string& text) {
    // By the time this throws, text already holds what was read of the cut line.
    if (!readText(ar, text)) throw CArchiveException(CArchiveException::Cause::endOfFile);
    return ar;
}

CArchive& archiveWriteInt64(CArchive& ar, std::uint64_t value) {
    // 0x0000000100000002 goes out as 2, then 1: the same eight bytes that the 64-bit operator
    // writes.
    return ar << static_cast<std::uint32_t>(value) << static_cast<std::uint32_t>(value >> 32);
}

CArchive& archiveWriteInt64(CArchive& ar, std::int64_t value) {
    return archiveWriteInt64(ar, static_cast<std::uint64_t>(value));
}

CArchive& archiveReadInt64(CArchive& ar, std::uint64_t& value) {
    std::uint32_t low = 0, high = 0;
    ar >> low >> high;
    value = (static_cast<std::uint64_t>(high) << 32) | low;
    return ar;
}

CArchive& archiveReadInt64(CArchive& ar, std::int64_t& value) {
    std::uint64_t v = 0;
    archiveReadInt64(ar, v);
    value = static_cast<std::int64_t>(v);
    return ar;
}

CArchive& archiveWriteGuid(CArchive& ar, const GUID& guid) {
    ar << guid.Data1 << guid.Data2 << guid.Data3;
    ar.Write(guid.Data4, sizeof guid.Data4);
    return ar;
}

CArchive& archiveReadGuid(CArchive& ar, GUID& guid) {
    // Filled locally, so a stream that ends midway leaves the caller's guid as it was.
    GUID g;
    ar >> g.Data1 >> g.Data2 >> g.Data3;
    // Read reports a short stream only by its count, so the count is checked here.
    if (ar.Read(g.Data4, sizeof g.Data4) != sizeof g.Data4)
        throw CArchiveException(CArchiveException::Cause::endOfFile);
    guid = g;
    return ar;
}

CArchive& archiveWriteTime(CArchive& ar, std::int64_t seconds) {
    return ar << kArchiveTimeMarker << seconds;
}

CArchive& archiveReadTime(CArchive& ar, std::int64_t& seconds) {
    std::uint32_t first = 0;
    ar >> first;
    if (first != kArchiveTimeMarker) {
        // The signed cast keeps times before 1970: 0xFFFFFFFF becomes -1, not 4294967295.
        seconds = static_cast<std::int32_t>(first);
        return ar;
    }
    std::int64_t s = 0;
    ar >> s;
    seconds = s;
    return ar;
}
