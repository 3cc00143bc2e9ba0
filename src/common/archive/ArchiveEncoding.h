#pragma once
// The system's own values on an archive stream: texts, 8-byte numbers, GUIDs and time values.
// Every function returns the archive, so that calls chain.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Export.h"
#include "common/Guid.h"
#include "common/archive/Archive.h"

// The first 32 bits of a time value in its 12-byte form; any other value is an old 4-byte time.
constexpr std::uint32_t kArchiveTimeMarker = 0x8000000Au;

// UTF-16LE code units up to the first zero unit, then a line feed; no length. A text that
// holds a carriage return or a line feed would end early when read back, so it is refused
// (invalidArgument) and nothing is written.
DUVA_EXPORT CArchive& archiveWriteString(CArchive& ar, std::u16string_view text);
// Reads up to a line feed, which is dropped. A carriage return ends the text too; the one code
// unit after it is read and kept unless it is a line feed. At the end of the stream the text is
// empty and a cut text keeps what was read: neither is a failure.
DUVA_EXPORT CArchive& archiveReadString(CArchive& ar, std::u16string& text);
// The same for a file in which every text is a whole line: the end of the stream before the
// line's end throws endOfFile, so a count read earlier cannot make a reader loop on nothing.
DUVA_EXPORT CArchive& archiveReadLine(CArchive& ar, std::u16string& text);

// 8 bytes: the low 32 bits, then the high 32 bits.
DUVA_EXPORT CArchive& archiveWriteInt64(CArchive& ar, std::int64_t value);
DUVA_EXPORT CArchive& archiveWriteInt64(CArchive& ar, std::uint64_t value);
DUVA_EXPORT CArchive& archiveReadInt64(CArchive& ar, std::int64_t& value);
DUVA_EXPORT CArchive& archiveReadInt64(CArchive& ar, std::uint64_t& value);

// 16 bytes: Data1, Data2, Data3, then the 8 bytes of Data4.
DUVA_EXPORT CArchive& archiveWriteGuid(CArchive& ar, const GUID& guid);
DUVA_EXPORT CArchive& archiveReadGuid(CArchive& ar, GUID& guid);

// Seconds since 1970-01-01 UTC: the marker, then the seconds as a signed 64-bit number.
DUVA_EXPORT CArchive& archiveWriteTime(CArchive& ar, std::int64_t seconds);
// Reads the 12-byte form, or a signed 32-bit time when the first 4 bytes are not the marker.
DUVA_EXPORT CArchive& archiveReadTime(CArchive& ar, std::int64_t& seconds);
