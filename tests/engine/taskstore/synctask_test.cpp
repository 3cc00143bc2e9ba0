/*
 * Checks the byte layout of a stored task record, and which incomplete or older streams still
 * load. Records go through CSyncTask in memory by way of write() and read(), while Stream builds
 * the expected bytes by hand, so an error shared by the storing and loading sides cannot hide. The
 * tests start from a default record, a small sample or one with nearly all its fields set, then
 * compare bytes, cut the stream short or swap its header. Offsets and sizes in them depend on the
 * exact text lengths in sample() and everyField(), so a changed string there can shift the
 * expected numbers.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "common/ResultCodes.h"
#include "common/archive/Archive.h"
#include "common/archive/MemArchiveFile.h"
#include "engine/taskstore/SyncTask.h"
#include "support/TestEnv.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The inner block closes and destroys the archive before the bytes are taken, so nothing it might
// still hold is missing from the result. The status check is EXPECT and not ASSERT because a fatal
// assertion cannot be used in a function that returns a value.
Bytes write(const _DUVA_TASK_DATA& data) {
    CMemArchiveFile file;
    {
        CArchive ar(file, CArchive::store);
        CSyncTask task(data);
        EXPECT_EQ(task.Serialize(ar), S_OK);
        ar.Close();
    }
    return file.bytes();
}

// The caller's record is replaced as a whole, and only when loading succeeds; on a failure it
// keeps what it held before.
HRESULT read(const Bytes& bytes, _DUVA_TASK_DATA& out) {
    CMemArchiveFile file(bytes);
    CArchive ar(file, CArchive::load);
    CSyncTask task;
    HRESULT hr = task.Serialize(ar);
    if (SUCCEEDED(hr)) out = task.data();
    return hr;
}

// Builders for expected streams, written from the file format rather than from the code.
struct Stream {
    Bytes b;
    // Text has no length in front: each UTF-16 unit takes two bytes and a line feed ends it. An
    // empty text is therefore still two bytes, 0A 00, and "T1" takes six.
    Stream& text(const std::u16string& s) {
        for (char16_t c : s) u16(c);
        u16(0x0A);
        return *this;
    }
    Stream& u16(unsigned v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    Stream& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // A time is twelve bytes: a marker word, then the low and the high half of the 64-bit value.
    // The cast to unsigned comes before the shift so that a negative time gives a well-defined
    // high half; for -86400 that half is FF FF FF FF.
    Stream& time(std::int64_t t) {
        u32(0x8000000Au);
        u32(static_cast<std::uint32_t>(t));
        return u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(t) >> 32));
    }
};

_DUVA_TASK_DATA sample() {
    _DUVA_TASK_DATA d;
    d.taskName = u"T1";
    d.taskNo = 7;
    d.lastSyncTime = 1700000000;
    d.itemsCompleted = 3;
    d.folder1 = u"/a";
    d.folder2 = u"/b";
    d.direction = 1;
    d.dataType = 1;
    d.transferType = 1;
    d.folder1Kind = 14;
    d.folder2Kind = 14;
    d.folder2Icon.iconIndex = -1;
    d.enabled = 1;
    d.keepRestorePoints = 1;
    d.dayInterval = 1;
    d.options.nameFilterOn = 1;
    d.options.patternList = u"*.txt";
    return d;
}

// The two dates lie outside what an unsigned or a signed 32-bit number can hold, one below zero
// and one above 2147483647, so a time that passed through 32 bits on the way would come back
// changed.
_DUVA_TASK_DATA everyField() {
    _DUVA_TASK_DATA d = sample();
    d.modifyTime = 1600000000;
    d.folder2Icon.iconFile = u"/usr/share/icons/folder.png";
    d.useDefaultActions = 1;
    d.deleteRedundant = 1;
    d.overwriteNewer = 1;
    d.scheduleOn = 1;
    d.dayInterval = 3;
    d.scheduleStartDate = 1700086400;
    d.onceADay = 1;
    d.timeOfDay = 1700011111;
    d.direction = 3;
    d.dataType = 2;
    d.transferType = 2;
    d.folder1Kind = 3;
    d.folder2Kind = 4;
    d.options.dateFilterOn = 1;
    d.options.lowerBoundOn = 1;
    d.options.upperBoundOn = 1;
    d.options.lowerDate = -86400;
    d.options.upperDate = 4102444800;  // beyond 32 bits
    d.options.secondText = u"kept";
    d.options.attributeFilterOn = 1;
    d.options.secondNumber = 9;
    d.options.attributeMask = 6;
    d.options.senderFilterOn = 1;
    d.options.senderList = u"a@b.c;Ann";
    return d;
}

} // namespace

// The size adds up as 8 for the header, 5 times 12 for the times, 20 numbers of 4 bytes and 7
// empty texts of 2 bytes, less nothing else.
TEST(SyncTaskTest, DefaultRecordIsExactly190Bytes) {
    Stream s;
    s.text(u"TSK").text(u"").u32(0).time(0).u32(0).text(u"").text(u"");
    for (int i = 0; i < 5; ++i) s.u32(0);
    s.text(u"").u32(0);
    for (int i = 0; i < 7; ++i) s.u32(0);
    s.time(0).u32(0).time(0);
    for (int i = 0; i < 5; ++i) s.u32(0);
    s.text(u"").text(u"").u32(0).u32(0).time(0).time(0).u32(0).text(u"").time(0);

    Bytes bytes = write(_DUVA_TASK_DATA{});
    EXPECT_EQ(bytes.size(), 190u);
    EXPECT_EQ(bytes, s.b);
}

// The 22 bytes above the empty record's 190 are the characters of the four texts that are set: two
// each for the name and both folders, five for the pattern, at two bytes a character. The five
// numbers end at byte 66, where the icon file begins.
TEST(SyncTaskTest, SampleRecordHasTheKnownBytes) {
    Bytes bytes = write(sample());
    ASSERT_EQ(bytes.size(), 212u);
    Bytes lead = testenv::hexBytes("54 00 53 00 4B 00 0A 00 54 00 31 00 0A 00 07 00 00 00 0A 00 00 80 00 F1 53 65 00 00 "
                                   "00 00 03 00 00 00 2F 00 61 00 0A 00");
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(lead.size())), lead);
    // The icon index follows the empty icon file after the five numbers: -1 as four 0xFF.
    EXPECT_EQ(Bytes(bytes.begin() + 66, bytes.begin() + 72), testenv::hexBytes("0A 00 FF FF FF FF"));
}

TEST(SyncTaskTest, EveryFieldLandsInItsPlaceInTheStream) {
    // Distinct values everywhere, so that two elements written and read in the same wrong
    // order (which a round trip cannot see) show here.
    _DUVA_TASK_DATA d = everyField();
    // The 23 numbers become 101 to 123 in the order of this list, which is not the stream's order:
    // attributeFilterOn gets 120 but is stored before dateFilterOn with 117. Flags also get values
    // above 1, so they must be stored as they are and not reduced to 0 or 1.
    std::uint32_t next = 101;
    for (std::uint32_t* field : {&d.taskNo, &d.itemsCompleted, &d.direction, &d.dataType, &d.transferType,
                                 &d.folder1Kind, &d.folder2Kind, &d.enabled, &d.useDefaultActions,
                                 &d.deleteRedundant, &d.overwriteNewer, &d.keepRestorePoints, &d.scheduleOn,
                                 &d.dayInterval, &d.onceADay, &d.options.nameFilterOn, &d.options.dateFilterOn,
                                 &d.options.lowerBoundOn, &d.options.upperBoundOn, &d.options.attributeFilterOn,
                                 &d.options.secondNumber, &d.options.attributeMask, &d.options.senderFilterOn})
        *field = next++;
    d.lastSyncTime = 1700000001;
    d.scheduleStartDate = 1700000002;
    d.timeOfDay = 1700000003;
    d.options.lowerDate = 1700000004;
    d.options.upperDate = 1700000005;
    d.modifyTime = 1700000006;
    const _DUVA_TASK_OPTIONS& o = d.options;
    Stream s;
    s.text(u"TSK").text(d.taskName).u32(d.taskNo).time(d.lastSyncTime).u32(d.itemsCompleted);
    s.text(d.folder1).text(d.folder2);
    s.u32(d.direction).u32(d.dataType).u32(d.transferType).u32(d.folder1Kind).u32(d.folder2Kind);
    s.text(d.folder2Icon.iconFile).u32(static_cast<std::uint32_t>(d.folder2Icon.iconIndex));
    s.u32(d.enabled).u32(d.useDefaultActions).u32(d.deleteRedundant).u32(d.overwriteNewer);
    s.u32(d.keepRestorePoints).u32(d.scheduleOn).u32(d.dayInterval).time(d.scheduleStartDate);
    s.u32(d.onceADay).time(d.timeOfDay);
    s.u32(o.nameFilterOn).u32(o.attributeFilterOn).u32(o.dateFilterOn).u32(o.lowerBoundOn).u32(o.upperBoundOn);
    s.text(o.patternList).text(o.secondText).u32(o.secondNumber).u32(o.attributeMask);
    s.time(o.lowerDate).time(o.upperDate).u32(o.senderFilterOn).text(o.senderList).time(d.modifyTime);
    EXPECT_EQ(write(d), s.b);
    // Loading starts from the hand-built bytes and not from the output of write(), so the reading
    // side is checked on its own.
    _DUVA_TASK_DATA back;
    ASSERT_EQ(read(s.b, back), S_OK);
    EXPECT_EQ(back, d);
}

TEST(SyncTaskTest, EveryFieldSurvivesAWriteAndARead) {
    _DUVA_TASK_DATA original = everyField();
    _DUVA_TASK_DATA back;
    // Both row members are set beforehand so that the checks below prove that loading replaces
    // them; the stream carries neither.
    back.rowLink = reinterpret_cast<CInterfaceItemDlg*>(&back);
    back.rowWindow = platform::window::WindowHandle{42};
    ASSERT_EQ(read(write(original), back), S_OK);
    EXPECT_EQ(back, original);
    EXPECT_EQ(back.rowLink, nullptr);
    EXPECT_FALSE(back.rowWindow);
    // Written again, the second text and number come out as they went in.
    EXPECT_EQ(write(back), write(original));
}

// The tail of the 190 bytes decides each case: the sender flag fills bytes 172 to 175, the empty
// sender list 176 and 177, and the modification time 178 to 189. Whatever comes after the flag may
// be missing, but the flag itself must be complete.
TEST(SyncTaskTest, ShortFilesLoadWhereTheFormatAllowsIt) {
    _DUVA_TASK_DATA original;
    original.modifyTime = 1234;
    Bytes full = write(original);
    ASSERT_EQ(full.size(), 190u);
    struct Case {
        std::size_t length;
        HRESULT result;
    };
    const Case cases[] = {
        {190, S_OK},                   // complete
        {178, S_OK},                   // ends after the sender list: no modification time
        {176, S_OK},                   // ends after the sender flag: empty sender list too
        {180, S_OK},                   // a cut modification time counts as missing
        {174, E_TASK_NOT_TASK_FILE},   // the sender flag is cut
        {172, E_TASK_NOT_TASK_FILE},   // ends before the sender flag
        {8, E_TASK_NOT_TASK_FILE},     // the header alone
        {0, E_TASK_NOT_TASK_FILE},
    };
    for (const Case& c : cases) {
        _DUVA_TASK_DATA out;
        // A name other than the default shows that a successful load overwrites the record, since
        // the stored name is empty.
        out.taskName = u"untouched";
        HRESULT hr = read(Bytes(full.begin(), full.begin() + static_cast<long>(c.length)), out);
        EXPECT_EQ(hr, c.result) << c.length << " bytes";
        if (c.result == S_OK) {
            EXPECT_EQ(out.modifyTime, c.length == 190 ? 1234 : 0) << c.length << " bytes";
            EXPECT_EQ(out.taskName, u"");
        }
    }
}

// Here the other fields hold real values, so a load that fell back to defaults when the end is
// missing would show. The sender list has nine characters, so 20 bytes of text and 12 of time are
// dropped.
TEST(SyncTaskTest, ShortFileKeepsWhatWasRead) {
    _DUVA_TASK_DATA original = everyField();
    Bytes full = write(original);
    // Cut after the sender flag: 12 bytes of time and the sender list with its line feed.
    std::size_t cut = full.size() - 12 - 2 * (original.options.senderList.size() + 1);
    _DUVA_TASK_DATA out;
    ASSERT_EQ(read(Bytes(full.begin(), full.begin() + static_cast<long>(cut)), out), S_OK);
    _DUVA_TASK_DATA expected = original;
    expected.options.senderList.clear();
    expected.modifyTime = 0;
    EXPECT_EQ(out, expected);
}

// The name must match exactly: other case, a trailing space, a missing letter and an extra leading
// one are all refused. Only the first 8 bytes, TSK and its line feed, are exchanged, so the rest
// of the record stays valid and the header alone causes the failure.
TEST(SyncTaskTest, WrongHeadersAreRejected) {
    for (const std::u16string header : {u"tsk", u"TSK ", u"TS", u"XTSK"}) {
        Bytes bytes = write(sample());
        Stream s;
        s.text(header);
        bytes.erase(bytes.begin(), bytes.begin() + 8);
        bytes.insert(bytes.begin(), s.b.begin(), s.b.end());
        _DUVA_TASK_DATA out;
        EXPECT_EQ(read(bytes, out), E_TASK_NOT_TASK_FILE);
    }
}

// A time without the marker word is a single signed 32-bit number. Both forms occur in this one
// stream, so the reader has to choose for each time separately.
TEST(SyncTaskTest, FourByteTimesOfAnOlderWriterAreRead) {
    // Last sync time as a plain 32-bit number, the schedule start date as a negative one.
    Stream s;
    s.text(u"TSK").text(u"Old").u32(5).u32(1000).u32(2).text(u"/x").text(u"/y");
    for (std::uint32_t v : {2u, 1u, 1u, 14u, 14u}) s.u32(v);
    s.text(u"").u32(0);
    for (int i = 0; i < 6; ++i) s.u32(1);
    // As an unsigned word -3600 is FFFFF1F0, which has its top bit set like the marker 8000000A.
    // The reader must compare the whole word, and then extend the sign to get -3600 back.
    s.u32(2).u32(static_cast<std::uint32_t>(-3600)).u32(0).time(7200);
    for (int i = 0; i < 5; ++i) s.u32(0);
    s.text(u"").text(u"").u32(0).u32(0).time(0).time(0).u32(0).text(u"").time(99);

    _DUVA_TASK_DATA out;
    ASSERT_EQ(read(s.b, out), S_OK);
    EXPECT_EQ(out.taskName, u"Old");
    EXPECT_EQ(out.taskNo, 5u);
    EXPECT_EQ(out.lastSyncTime, 1000);
    EXPECT_EQ(out.itemsCompleted, 2u);
    EXPECT_EQ(out.dayInterval, 2u);
    EXPECT_EQ(out.scheduleStartDate, -3600);
    EXPECT_EQ(out.timeOfDay, 7200);
    EXPECT_EQ(out.modifyTime, 99);
}
