// The description file's byte format, written from the format table rather than our writer.
#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "common/archive/MemArchiveFile.h"
#include "RestoreTestSupport.h"

using namespace restoretest;

namespace {

// A point created at 1706708707 with 5 local bytes and one pair: the file a (5 bytes, default
// time) that a run deleted, to be created again from its saved copy /r/s/a.
const char* const kOnePairDescription =
    // "DuvaRestorePoint" + LF
    "44 00 75 00 76 00 61 00 52 00 65 00 73 00 74 00 6F 00 72 00 65 00 50 00 6F 00 69 00 6E 00 74 00 0A 00 "
    // creation time: marker, then 1706708707 as i64
    "0A 00 00 80  E3 4E BA 65 00 00 00 00 "
    // local bytes 5, remote bytes 0
    "05 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 "
    // relative name "0001/s", remote path ""
    "30 00 30 00 30 00 31 00 2F 00 73 00 0A 00  0A 00 "
    // pair count 1, file count 1
    "01 00 00 00  01 00 00 00 "
    // folder path "/r/s"
    "2F 00 72 00 2F 00 73 00 0A 00 "
    // pair list: count 1; folder flag 0, action 5
    "01 00 00 00  00 00 00 00  05 00 00 00 "
    // source: kind 0; entry id ""; full path "/r/s/a"; name "a"; relative path "a"; sender
    // address ""; sender name ""; time 2000-01-01 (low half first); size 5
    "00 00 00 00  0A 00  2F 00 72 00 2F 00 73 00 2F 00 61 00 0A 00  61 00 0A 00  61 00 0A 00  0A 00  0A 00 "
    "00 40 6D 25 EB 53 BF 01  05 00 00 00 00 00 00 00 "
    // target: kind 0; ""; "/d/a"; "a"; "a"; ""; ""; the same time; size 5
    "00 00 00 00  0A 00  2F 00 64 00 2F 00 61 00 0A 00  61 00 0A 00  61 00 0A 00  0A 00  0A 00 "
    "00 40 6D 25 EB 53 BF 01  05 00 00 00 00 00 00 00";

std::vector<std::uint8_t> serialized(CRestorePoint& point) {
    CMemArchiveFile file;
    CArchive ar(file, CArchive::store);
    point.serialize(ar, true);
    ar.Close();
    return file.bytes();
}

} // namespace

TEST(RestoreArchive, OnePairDescriptionRoundTripsByteForByte) {
    testenv::ScopedHome home;
    const std::vector<std::uint8_t> expected = testenv::hexBytes(kOnePairDescription);
    const std::string path = restoreRoot() + "/0001/s.REP";
    testenv::makeDirs(restoreRoot() + "/0001");
    testenv::writeBytes(path, expected);

    CRestorePoint point(u16(path));
    EXPECT_EQ(point.descriptionPath(), u16(path));
    EXPECT_EQ(point.creationTime(), 1706708707);
    EXPECT_EQ(point.localBytes(), 5u);
    EXPECT_EQ(point.remoteBytes(), 0u);
    EXPECT_EQ(point.relativeName(), u"0001/s");
    EXPECT_EQ(point.remotePath(), u"");
    EXPECT_EQ(point.pairCount(), 1u);
    EXPECT_EQ(point.fileCount(), 1u);
    EXPECT_EQ(point.folderPath(), u"/r/s");
    EXPECT_TRUE(point.pairs().empty()) << "a listed point leaves its pairs on disk";

    SyncPairList pairs;
    ASSERT_EQ(point.getItemPairList(pairs), S_OK);
    ASSERT_EQ(pairs.size(), 1u);
    const _DUVA_SYNC_PAIR& pair = pairs.front();
    EXPECT_EQ(pair.action, SYNC_ACTION_CREATE);
    EXPECT_EQ(pair.folder, 0);
    EXPECT_EQ(pair.source.fullPath, u"/r/s/a");
    EXPECT_EQ(pair.source.name, u"a");
    EXPECT_EQ(pair.source.relativePath, u"a");
    EXPECT_EQ(pair.source.size, 5u);
    EXPECT_EQ(pair.source.time, defaultFileTime());
    EXPECT_EQ(pair.target.fullPath, u"/d/a");
    // Fields that are not stored keep the new pair's defaults.
    EXPECT_EQ(pair.result, SYNC_RESULT_NONE);
    EXPECT_EQ(pair.selected, 1);
    EXPECT_EQ(pair.filtered, 0);
    EXPECT_EQ(pair.source.attributes, 0u);

    CMemArchiveFile file(expected);
    CArchive ar(file, CArchive::load);
    CRestorePoint loaded;
    loaded.serialize(ar, true);
    EXPECT_EQ(serialized(loaded), expected);
}

TEST(RestoreArchive, ReadingReplacesTheWholeItemAndPairList) {
    // An empty pair list is four zero bytes, and reading it empties a list that held pairs.
    CMemArchiveFile file(testenv::hexBytes("00 00 00 00"));
    CArchive ar(file, CArchive::load);
    SyncPairList pairs(2);
    archiveReadPairList(ar, pairs);
    EXPECT_TRUE(pairs.empty());

    _DUVA_SYNC_ITEM item;
    item.kind = 1;
    item.attributes = 0x10;
    item.fullPath = u"/x";
    item.children.push_back(_DUVA_SYNC_ITEM{});
    CMemArchiveFile mem;
    {
        CArchive out(mem, CArchive::store);
        _DUVA_SYNC_ITEM stored;
        stored.name = u"n";
        stored.size = 7;
        archiveWriteItem(out, stored);
        out.Close();
    }
    CMemArchiveFile in(mem.bytes());
    CArchive load(in, CArchive::load);
    archiveReadItem(load, item);
    EXPECT_EQ(item.kind, 0);
    EXPECT_EQ(item.name, u"n");
    EXPECT_EQ(item.size, 7u);
    EXPECT_EQ(item.fullPath, u"");
    EXPECT_EQ(item.attributes, 0u);
    EXPECT_TRUE(item.children.empty());
}

TEST(RestoreArchive, DamagedDescriptionsFailToLoad) {
    testenv::ScopedHome home;
    const std::string dir = restoreRoot() + "/0001";
    testenv::makeDirs(dir);
    std::vector<std::uint8_t> good = testenv::hexBytes(kOnePairDescription);

    std::vector<std::uint8_t> otherHeader = good;
    otherHeader[0] = 0x45;  // "EuvaRestorePoint"
    testenv::writeBytes(dir + "/header.REP", otherHeader);
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + 40);  // ends inside the time value
    testenv::writeBytes(dir + "/cut.REP", cut);

    struct Case {
        const char* name;
        HRESULT expected;
    } cases[] = {{"header.REP", E_RESTORE_POINT_HEADER}, {"missing.REP", E_FILE_NOT_FOUND}};
    for (const Case& c : cases) {
        try {
            CRestorePoint point(u16(dir + "/" + c.name));
            ADD_FAILURE() << c.name << " loaded";
        } catch (HRESULT hr) {
            EXPECT_EQ(hr, c.expected) << c.name;
        }
    }
    EXPECT_THROW(CRestorePoint(u16(dir + "/cut.REP")), HRESULT);
    EXPECT_THROW(CRestorePoint(std::u16string_view()), HRESULT);

    // A point whose pairs are cut off loads for listing but not for a restore.
    std::vector<std::uint8_t> pairsCut(good.begin(), good.end() - 20);
    testenv::writeBytes(dir + "/pairs.REP", pairsCut);
    CRestorePoint listed(u16(dir + "/pairs.REP"));
    SyncPairList pairs;
    EXPECT_TRUE(FAILED(listed.getItemPairList(pairs)));
    EXPECT_TRUE(pairs.empty());
}
