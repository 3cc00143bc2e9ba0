// The encodings byte for byte, and the readers on whole, cut and hostile payloads.
#include <gtest/gtest.h>

#include <random>

#include "common/ResultCodes.h"
#include "support/TestEnv.h"
#include "wire/DataPacker.h"
#include "wire/ItemListBuilder.h"
#include "wire/ItemListReader.h"

namespace {

// Pins the wire encoding to literal bytes, then packs records, reads them back and checks the tree
// that results. Records travel as a flat sequence and state their place by relative path, so a
// folder has to be packed before its contents; the helpers keep the order they are given, which
// lets tests break that rule on purpose. Whole payloads go through CDataPacker's static readers,
// while one test feeds ItemListReader piece by piece. A refused list is expected to leave its
// output empty. The random trees use fixed seeds, so a failure repeats.
std::vector<std::uint8_t> bytesOf(const CDataPacker& p) { return p.bytes(); }

// Makes a record whose full path ends in its relative path below one fixed root; time, size and
// attributes keep their defaults. Kind 0 is used for files and messages, 1 for folders and 6 for
// mail folders.
_DUVA_SYNC_ITEM item(std::int32_t kind, const std::u16string& rel, const std::u16string& name) {
    _DUVA_SYNC_ITEM i;
    i.kind = kind;
    i.relativePath = rel;
    i.name = name;
    i.fullPath = u"/srv/share/" + rel;
    return i;
}

std::vector<std::uint8_t> packList(const std::vector<_DUVA_SYNC_ITEM>& records) {
    CDataPacker p;
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
    // cannot be used in a function that returns one.
    for (const auto& r : records) EXPECT_EQ(p.packItem(r), S_OK);
    return p.bytes();
}

HRESULT unpackList(const std::vector<std::uint8_t>& bytes, SyncItemList& out, char16_t sep = u'/') {
    CPayloadReader in(bytes);
    return CDataPacker::unpackItemList(in, out, sep);
}

// The count is of encoded bytes, not characters: one accented letter gives a count of 2. The
// single unit 0xDCFF goes out as the one byte FF and comes back as the same unit.
TEST(DataPacker, StringsAreCountAndUtf8Bytes) {
    struct Row {
        std::u16string text;
        const char* hex;
    } rows[] = {
        {u"abc", "03 00 00 00 61 62 63"},
        {u"", "00 00 00 00"},
        {u"\u00e9", "02 00 00 00 C3 A9"},
        // A name that is no valid UTF-8 on disk keeps its byte.
        {std::u16string(1, char16_t(0xDCFF)), "01 00 00 00 FF"},
        // Everything from the first zero byte on is left out.
        {std::u16string(u"ab\0cd", 5), "02 00 00 00 61 62"},
    };
    for (const Row& r : rows) {
        CDataPacker p;
        ASSERT_EQ(p.packString(r.text), S_OK);
        EXPECT_EQ(bytesOf(p), testenv::hexBytes(r.hex));
        // Seeded with a visible value so that a reader that leaves the text alone can be told from
        // one that clears it.
        std::u16string back = u"before";
        CPayloadReader in(p.bytes());
        ASSERT_EQ(CDataPacker::unpackString(in, back), S_OK);
        // Going through c_str() cuts the expected text at its first zero, so the five-unit row is
        // compared with "ab".
        EXPECT_TRUE(in.atEnd());
        // A count of 0 leaves the text as it was.
        EXPECT_EQ(back, r.text.empty() ? u"before" : std::u16string(r.text.c_str()));
    }
}

TEST(DataPacker, ItemRecordStartsWithItsTwentyFourBytesOfNumbers) {
    _DUVA_SYNC_ITEM i;
    i.kind = 0;
    i.time = KVFILETIME::fromTicks(0x01BF53EB256D4000ull);
    i.attributes = 0x20;
    i.size = 5;
    i.fullPath = u"/s/a.txt";
    i.relativePath = u"a.txt";
    i.name = u"a.txt";
    CDataPacker p;
    ASSERT_EQ(p.packItem(i), S_OK);
    // The first line is kind (4 bytes), time (8), attributes (4) and size (8), low byte first.
    // Three counted strings of 8, 5 and 5 bytes follow, and the fields left at their defaults
    // close the record with twelve zero bytes.
    std::vector<std::uint8_t> expected = testenv::hexBytes(
        "00 00 00 00  00 40 6D 25 EB 53 BF 01  20 00 00 00  05 00 00 00 00 00 00 00"
        " 08 00 00 00 2F 73 2F 61 2E 74 78 74  05 00 00 00 61 2E 74 78 74  05 00 00 00 61 2E 74 78 74"
        " 00 00 00 00  00 00 00 00  00 00 00 00");
    EXPECT_EQ(bytesOf(p), expected);

    CPayloadReader in(p.bytes());
    _DUVA_SYNC_ITEM back;
    ASSERT_EQ(CDataPacker::unpackItem(in, back), S_OK);
    EXPECT_EQ(back.time, i.time);
    EXPECT_EQ(back.attributes, 0x20u);
    EXPECT_EQ(back.size, 5u);
    EXPECT_EQ(back.fullPath, i.fullPath);
    EXPECT_EQ(back.name, u"a.txt");
    EXPECT_TRUE(in.atEnd());
}

TEST(DataPacker, FolderListWithOneRootOfTwoChildren) {
    _DUVA_FOLDER_ITEM root;
    root.hasSubFolders = 1;
    root.name = u"/srv/share";
    root.icon = {u"folder-remote", 0};
    for (const char16_t* n : {u"a", u"b"}) {
        _DUVA_FOLDER_ITEM c;
        c.name = n;
        c.icon = {u"folder", 0};
        root.children.push_back(c);
    }
    CDataPacker p;
    ASSERT_EQ(p.packFolderList({root}), S_OK);
    // No number of roots goes ahead: the leading 01 is the root's hasSubFolders. Name, icon name
    // and icon index follow, then the child count 2 and the folder kind 0E. The two children come
    // directly after their parent in the same layout, each with a child count of 0.
    std::vector<std::uint8_t> expected = testenv::hexBytes(
        "01 00 00 00  0A 00 00 00 2F 73 72 76 2F 73 68 61 72 65"
        "  0D 00 00 00 66 6F 6C 64 65 72 2D 72 65 6D 6F 74 65  00 00 00 00  02 00 00 00  0E 00 00 00"
        " 00 00 00 00  01 00 00 00 61  06 00 00 00 66 6F 6C 64 65 72  00 00 00 00  00 00 00 00  0E 00 00 00"
        " 00 00 00 00  01 00 00 00 62  06 00 00 00 66 6F 6C 64 65 72  00 00 00 00  00 00 00 00  0E 00 00 00");
    EXPECT_EQ(bytesOf(p), expected);

    FolderItemList back;
    CPayloadReader in(p.bytes());
    ASSERT_EQ(CDataPacker::unpackFolderList(in, back), S_OK);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.front().name, u"/srv/share");
    ASSERT_EQ(back.front().children.size(), 2u);
    EXPECT_EQ(back.front().children.back().name, u"b");
    // The kind was never set on the root, so this also checks that the default survives the trip.
    EXPECT_EQ(back.front().folderKind, FOLDER_KIND_NOT_MAIL);
}

TEST(DataPacker, UnknownIconNamesReadAsThePlainFolder) {
    // The last name shows that matching is case-sensitive. The index 7 has to fall back to 0
    // together with the name, since it belongs to the icon that was rejected.
    for (const char16_t* icon : {u"../../etc/passwd", u"", u"text-x-script", u"FOLDER"}) {
        _DUVA_FOLDER_ITEM f;
        f.name = u"x";
        f.icon = {icon, 7};
        CDataPacker p;
        ASSERT_EQ(p.packFolderItem(f, 0), S_OK);
        CPayloadReader in(p.bytes());
        _DUVA_FOLDER_ITEM back;
        std::uint32_t n = 0;
        ASSERT_EQ(CDataPacker::unpackFolderItem(in, back, n), S_OK);
        EXPECT_EQ(back.icon, (_FOLDER_ICON{u"folder", 0}));
    }
    _DUVA_FOLDER_ITEM home;
    home.icon = {u"user-home", 0};
    CDataPacker p;
    ASSERT_EQ(p.packFolderItem(home, 0), S_OK);
    CPayloadReader in(p.bytes());
    std::uint32_t n = 0;
    ASSERT_EQ(CDataPacker::unpackFolderItem(in, home, n), S_OK);
    EXPECT_EQ(home.icon.iconFile, u"user-home");
}

TEST(DataPacker, BackupReplyAndGuid) {
    CDataPacker p;
    ASSERT_EQ(p.packBackupReply({0x0102030405ull, u"/srv/rp/PC1/ann/P/a.txt"}), S_OK);
    // The size takes eight bytes, low byte first, and 0x17 is the 23 bytes of the path appended
    // below.
    std::vector<std::uint8_t> expected = testenv::hexBytes("05 04 03 02 01 00 00 00  17 00 00 00");
    auto path = std::string("/srv/rp/PC1/ann/P/a.txt");
    expected.insert(expected.end(), path.begin(), path.end());
    EXPECT_EQ(bytesOf(p), expected);
    _DUVA_BACKUP_INFO info;
    CPayloadReader in(p.bytes());
    ASSERT_EQ(CDataPacker::unpackBackupReply(in, info), S_OK);
    EXPECT_EQ(info.size, 0x0102030405ull);
    EXPECT_EQ(info.savedPath, u"/srv/rp/PC1/ann/P/a.txt");

    GUID g{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    CDataPacker q;
    ASSERT_EQ(q.packGuid(g), S_OK);
    // The first three GUID fields are written low byte first, 0x11223344 as 44 33 22 11, while the
    // last eight bytes keep their order.
    EXPECT_EQ(bytesOf(q), testenv::hexBytes("44 33 22 11 66 55 88 77 01 02 03 04 05 06 07 08"));
    GUID back;
    CPayloadReader gin(q.bytes());
    ASSERT_EQ(CDataPacker::unpackGuid(gin, back), S_OK);
    EXPECT_EQ(back, g);
}

TEST(DataPacker, WriterGrowsPastItsFirstBuffer) {
    // The old client wrote past a fixed 51,200-byte buffer; a long path must simply fit.
    CDataPacker p;
    std::u16string longText(60000, u'x');
    ASSERT_EQ(p.packString(longText), S_OK);
    ASSERT_EQ(p.packString(longText), S_OK);
    // Two strings of 4 + 60000 bytes make 120008, so the writer has to grow while it already holds
    // data.
    EXPECT_EQ(p.length(), 2u * (4 + 60000));
    CPayloadReader in(p.bytes());
    std::u16string a, b;
    ASSERT_EQ(CDataPacker::unpackString(in, a), S_OK);
    ASSERT_EQ(CDataPacker::unpackString(in, b), S_OK);
    // The second string can match only if the first was consumed to its exact end and growing kept
    // the earlier bytes.
    EXPECT_EQ(b, longText);
}

TEST(ItemList, TreeIsRebuiltFromTheRelativePaths) {
    SyncItemList out;
    // Three flat records become three levels: "a/b" is attached to "a", and "a/b/c.txt" to "a/b",
    // by cutting the last component off each relative path.
    ASSERT_EQ(unpackList(packList({item(1, u"a", u"a"), item(1, u"a/b", u"b"), item(0, u"a/b/c.txt", u"c.txt")}), out),
              S_OK);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out.front().children.size(), 1u);
    EXPECT_EQ(out.front().children.front().relativePath, u"a/b");
    ASSERT_EQ(out.front().children.front().children.size(), 1u);
    EXPECT_EQ(out.front().children.front().children.front().name, u"c.txt");

    // Top-level items keep their order of arrival.
    out.clear();
    ASSERT_EQ(unpackList(packList({item(0, u"z", u"z"), item(0, u"a", u"a")}), out), S_OK);
    EXPECT_EQ(out.front().name, u"z");
}

TEST(ItemList, AnItemBeforeItsFolderFailsTheWholeList) {
    // The old reader dropped the item and returned a short list, which turns into deletions.
    SyncItemList out;
    // The missing folder does arrive, but one record too late: parents are looked for among what
    // has been read so far.
    EXPECT_EQ(unpackList(packList({item(1, u"a", u"a"), item(0, u"a/b/c.txt", u"c.txt"), item(1, u"a/b", u"b")}), out),
              E_PARENT_NOT_FOUND);
    // Folder "a" had been accepted before the failure, so an empty result shows that partial work
    // is thrown away.
    EXPECT_TRUE(out.empty());
    // A file is no parent.
    EXPECT_EQ(unpackList(packList({item(0, u"a", u"a"), item(0, u"a/b", u"b")}), out), E_PARENT_NOT_FOUND);
}

TEST(ItemList, MailSplitsAtTheBackslash) {
    SyncItemList out;
    // With the backslash as separator, the slash in "Re: a/b" is an ordinary character of the
    // name. The last record has an empty name after its separator, which is accepted for a
    // message.
    ASSERT_EQ(unpackList(packList({item(6, u"Inbox", u"Inbox"), item(6, u"Inbox\\Sub", u"Sub"),
                                   item(0, u"Inbox\\Sub\\Re: a/b", u"Re: a/b"), item(0, u"Inbox\\", u"")}),
                         out, u'\\'),
              S_OK);
    ASSERT_EQ(out.size(), 1u);
    // The two children are the folder Sub and the message without a name.
    ASSERT_EQ(out.front().children.size(), 2u);
    EXPECT_EQ(out.front().children.front().children.front().name, u"Re: a/b");
    // With '/' as separator the same mail records find no parents.
    EXPECT_EQ(unpackList(packList({item(6, u"Inbox", u"Inbox"), item(0, u"Inbox\\x", u"x")}), out, u'/'),
              E_INVALIDARG);
}

TEST(ItemList, RecordsThatWouldLeaveTheFolderAreRefused) {
    struct Row {
        _DUVA_SYNC_ITEM record;
        char16_t sep;
    } rows[] = {
        {item(0, u"../x", u"x"), u'/'},
        {item(0, u"/etc/x", u"x"), u'/'},
        {item(0, u"a//b", u"b"), u'/'},
        {item(1, u".", u"."), u'/'},
        {item(0, u"", u""), u'/'},
        {item(0, u"a/b/c", u"b/c"), u'/'},     // a name with '/' that is not its last component
        {item(0, u"x", u"y"), u'/'},           // a name that is not its last component
        {item(1, u"..\\x", u"x"), u'\\'},
        {item(0, u"..\\x", u"x"), u'\\'},      // a message below a folder named ".."
        {item(1, u"\\Inbox", u"Inbox"), u'\\'},
    };
    for (const Row& r : rows) {
        // The record is judged before its parent is looked for: a good folder first changes nothing.
        SyncItemList out;
        // E_INVALIDARG rather than E_PARENT_NOT_FOUND tells that the record itself was refused.
        // The text after it is built only on failure; these paths are plain ASCII, so narrowing
        // them loses nothing.
        EXPECT_EQ(unpackList(packList({item(1, u"a", u"a"), r.record}), out, r.sep), E_INVALIDARG)
            << [&] {
                   const std::u16string rel = r.record.relativePath.str();
                   return std::string(rel.begin(), rel.end());
               }();
        EXPECT_TRUE(out.empty());
    }
}

TEST(ItemList, CutRecordsFailWithoutReadingPastThePayload) {
    std::vector<std::uint8_t> whole =
        packList({item(1, u"a", u"a"), item(0, u"a/one.txt", u"one.txt"), item(0, u"a/two.txt", u"two.txt")});
    // Starts at 1 and stops short of the full size, so something is present and something is
    // missing in every round.
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        // A copy of exactly `cut` bytes, so that the sanitizer sees any read beyond it.
        std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        SyncItemList out;
        HRESULT hr = unpackList(part, out);
        // A cut that falls exactly between two records leaves a shorter but well-formed list,
        // which reads as S_OK; a cut elsewhere has to fail.
        EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << cut;
        if (hr == E_FAIL) {
            EXPECT_TRUE(out.empty());
        }
    }
    // Strings that claim more than the payload holds.
    std::vector<std::uint8_t> liar = testenv::hexBytes(
        "00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00  00 00 00 00 00 00 00 00  FF FF FF FF 61");
    SyncItemList out;
    EXPECT_EQ(unpackList(liar, out), E_FAIL);
    FolderItemList folders;
    // A folder with empty texts that claims 0x7FFFFFFF children while none follow.
    std::vector<std::uint8_t> manyChildren =
        testenv::hexBytes("00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  FF FF FF 7F  0E 00 00 00");
    CPayloadReader in(manyChildren);
    EXPECT_EQ(CDataPacker::unpackFolderList(in, folders), E_FAIL);
    _DUVA_BACKUP_INFO info;
    // Three bytes are fewer than the eight of the size field, so reading fails before the path is
    // reached.
    std::vector<std::uint8_t> shortBackup = testenv::hexBytes("01 02 03");
    CPayloadReader bin(shortBackup);
    EXPECT_EQ(CDataPacker::unpackBackupReply(bin, info), E_FAIL);
}

// A random tree with folders before their children, as the server sends it.
void randomTree(std::mt19937& rng, SyncItemList& level, const std::u16string& prefix, int depth, int& budget) {
    std::uniform_int_distribution<int> count(0, 4), kind(0, 2), ch(0, 40);
    int n = count(rng);
    // The budget is shared by reference across all levels, and a folder pays for itself only after
    // its children have. With 1 left, a folder's child takes it to 0 and the folder then to -1, so
    // the test has to be for a positive value, and the tree can slightly exceed its budget.
    for (int i = 0; i < n && budget > 0; ++i, --budget) {
        std::u16string name;
        for (int k = 0, len = 1 + ch(rng) % 8; k < len; ++k) name += static_cast<char16_t>(u'a' + ch(rng) % 26);
        if (ch(rng) == 0) name += char16_t(0x00e9);
        // Gives units from 0xDC80 to 0xDCA8, which stand for the single bytes 80 to A8.
        if (ch(rng) == 1) name += char16_t(0xDC80 + ch(rng));   // a byte that is no UTF-8
        // The position as last character keeps siblings apart: letters drawn at random could
        // repeat, and two equal paths would be ambiguous on reading.
        name += static_cast<char16_t>(u'0' + i);
        // Folders are made only at depths 0 to 3, so the recursion ends with files at depth 4.
        _DUVA_SYNC_ITEM it = item(depth < 4 && kind(rng) == 0 ? 1 : 0, prefix.empty() ? name : prefix + u"/" + name, name);
        it.time = KVFILETIME::fromTicks(rng());
        it.size = (static_cast<std::uint64_t>(rng()) << 20) | rng();
        it.attributes = rng();
        it.entryId = ch(rng) < 10 ? u"00AB" : u"";
        // The children are filled in before the item is moved into its level, because the
        // moved-from object may no longer be used for it.
        if (it.isFolder()) randomTree(rng, it.children, it.relativePath, depth + 1, budget);
        level.push_back(std::move(it));
    }
}

// Decimal digits are ASCII, so widening them one by one gives correct UTF-16.
std::u16string number(int n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Compares in order, so the same items in another sequence count as different. The sizes are
// checked first, which lets the second iterator run without an end test of its own.
bool sameTree(const SyncItemList& a, const SyncItemList& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->kind != j->kind || i->time != j->time || i->size != j->size || i->attributes != j->attributes ||
            i->fullPath != j->fullPath || i->relativePath != j->relativePath || i->name != j->name ||
            i->entryId != j->entryId || !sameTree(i->children, j->children))
            return false;
    }
    return true;
}

// A random tree of about 60 items, and its records packed.
SyncItemList packedRandomTree(std::mt19937& rng, CDataPacker& p) {
    SyncItemList tree;
    int budget = 60;
    randomTree(rng, tree, u"", 0, budget);
    EXPECT_EQ(p.packItemTree(tree), S_OK);
    return tree;
}

TEST(ItemList, PackThenUnpackGivesTheSameTree) {
    // One generator runs through all the rounds, so they get different trees while the whole
    // sequence stays repeatable.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        CDataPacker p;
        const SyncItemList tree = packedRandomTree(rng, p);
        // The size computed ahead must equal what packing really wrote, since a buffer can be
        // allocated from it.
        EXPECT_EQ(CDataPacker::itemTreeBytes(tree), p.length()) << round;
        SyncItemList back;
        ASSERT_EQ(unpackList(p.bytes(), back), S_OK) << round;
        EXPECT_TRUE(sameTree(tree, back)) << round;
    }
}

TEST(ItemList, ReadAsItsBytesArriveInPiecesOfAnySizeGivesTheSameTree) {
    std::mt19937 rng(99);
    for (int round = 0; round < 100; ++round) {
        CDataPacker p;
        const SyncItemList tree = packedRandomTree(rng, p);
        const std::vector<std::uint8_t>& bytes = p.bytes();
        // Pieces of 1 byte up to a few records, kept as a receiver keeps what it has not used.
        SyncItemList back;
        // The reader keeps writing into the same output between calls, so that list has to outlive
        // it.
        ItemListReader reader(back, u'/');
        std::vector<std::uint8_t> window;
        std::size_t at = 0;
        while (at < bytes.size()) {
            // Takes 1 to 300 bytes, limited to what is left, so cuts fall inside numbers and texts
            // as well as between records.
            const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + rng() % 300);
            window.insert(window.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
            std::size_t used = 0;
            // Reports in used how many bytes made up whole records; this is 0 when the window
            // holds only the start of one.
            ASSERT_EQ(reader.feed(window.data(), window.size(), used), S_OK) << round;
            // Never more than one record's start is left over.
            EXPECT_EQ(ItemListReader::recordBytes(window.data() + used, window.size() - used), 0u) << round;
            // Drops only the consumed front. The unfinished record stays and is completed by the
            // next piece.
            window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(used));
        }
        // Bytes left here would mean that the last record was never recognised as complete.
        EXPECT_TRUE(window.empty()) << round;
        EXPECT_TRUE(sameTree(tree, back)) << round;
    }
}

TEST(ItemList, ATreeIsPackedInABufferOfItsOwnSizeWithItsFolderNamedAsTheClientNamedIt) {
    // Texts of every UTF-8 length, a pair and a lone surrogate, a byte that is not UTF-8 (kept
    // as itself), a zero inside a name.
    const std::u16string names[] = {u"plain", u"caf\u00e9", u"\u4e2d\u6587", u"\U0001F600 smile", std::u16string(u"lone\xD800"),
                                    std::u16string(u"raw\xDC9F"), std::u16string(u"cut\0off", 7)};
    SyncItemList tree;
    _DUVA_SYNC_ITEM folder = item(1, u"d", u"d");
    // Far past the first buffer.
    for (int i = 0; i < 3000; ++i) {
        // The number makes the names differ, except after the embedded zero: there it is left out
        // on the wire with the rest, and those children all arrive as "cut".
        const std::u16string name = names[i % 7] + number(i);
        folder.children.push_back(item(0, u"d/" + name, name));
    }
    tree.push_back(folder);
    _DUVA_SYNC_ITEM elsewhere = item(0, u"x", u"x");
    // Begins with the same characters as the folder to be renamed, so a prefix comparison that
    // ignores the separator would wrongly rewrite it.
    elsewhere.fullPath = u"/srv/sharex/x";   // beside the folder, not inside it
    tree.push_back(elsewhere);
    CDataPacker p;
    // Replaces the leading "/srv/share" of the full paths by "/asked/it" while packing; the tree
    // itself is not changed.
    ASSERT_EQ(p.packItemTree(tree, u"/srv/share", u"/asked/it"), S_OK);
    EXPECT_EQ(CDataPacker::itemTreeBytes(tree, u"/srv/share", u"/asked/it"), p.length());
    // Equal capacity and size show that the buffer was allocated once at its final length instead
    // of growing by steps.
    EXPECT_EQ(p.bytes().capacity(), p.bytes().size());
    CPayloadReader in(p.bytes());
    std::vector<std::u16string> fulls;
    while (!in.atEnd()) {
        _DUVA_SYNC_ITEM read;
        // Reads record by record instead of building a tree, so the full paths can be checked in
        // the order they were sent.
        ASSERT_EQ(CDataPacker::unpackItem(in, read), S_OK);
        fulls.push_back(read.fullPath.str());
    }
    // One folder, its 3000 children and the file beside it.
    ASSERT_EQ(fulls.size(), 3002u);
    EXPECT_EQ(fulls[0], u"/asked/it/d");
    EXPECT_EQ(fulls[1], u"/asked/it/d/plain0");
    EXPECT_EQ(fulls[3001], u"/srv/sharex/x");
}

TEST(ItemList, TheItemsOfAFolderShareItsPathsAndHoldTheirNamesOnce) {
    // As a local listing holds them: the records' whole paths are not kept per item.
    _DUVA_SYNC_ITEM odd = item(0, u"a/odd.txt", u"odd.txt");
    odd.fullPath = u"/elsewhere/odd.txt";   // a full path unlike its siblings' stays as it was written
    SyncItemList out;
    ASSERT_EQ(unpackList(packList({item(1, u"a", u"a"), item(0, u"a/one.txt", u"one.txt"),
                                   item(0, u"a/two.txt", u"two.txt"), odd, item(0, u"top.txt", u"top.txt")}),
                         out),
              S_OK);
    ASSERT_EQ(out.size(), 2u);
    const _DUVA_SYNC_ITEM& folder = out.front();
    const _DUVA_SYNC_ITEM& top = out.back();
    // sharesWith asks whether two texts use the same storage, which equality of their characters
    // would not show.
    EXPECT_TRUE(folder.fullPath.folderPart().sharesWith(top.fullPath.folderPart()));
    EXPECT_EQ(folder.fullPath.folderPart(), u"/srv/share/");
    ASSERT_EQ(folder.children.size(), 3u);
    const _DUVA_SYNC_ITEM& one = folder.children.front();
    const _DUVA_SYNC_ITEM& two = *std::next(folder.children.begin());
    EXPECT_TRUE(one.relativePath.folderPart().sharesWith(two.relativePath.folderPart()));
    EXPECT_TRUE(one.fullPath.folderPart().sharesWith(two.fullPath.folderPart()));
    // Only the full path of the odd item differs; its relative folder is still "a/" and is shared
    // like that of its siblings.
    EXPECT_TRUE(one.relativePath.folderPart().sharesWith(folder.children.back().relativePath.folderPart()));
    for (const _DUVA_SYNC_ITEM* i : {&one, &two, &folder, &top}) {
        // The name is held once and serves as the last part of both paths, so a reader that copied
        // it for either would fail here.
        EXPECT_TRUE(i->name.sharesWith(i->relativePath.ownPart()));
        EXPECT_TRUE(i->name.sharesWith(i->fullPath.ownPart()));
    }
    EXPECT_EQ(one.fullPath, u"/srv/share/a/one.txt");
    EXPECT_EQ(one.relativePath, u"a/one.txt");
    EXPECT_EQ(folder.children.back().fullPath, u"/elsewhere/odd.txt");
    EXPECT_EQ(folder.children.back().relativePath, u"a/odd.txt");
}

TEST(ItemList, AListWhoseItemsWouldPassItsBudgetIsRefusedWhole) {
    std::vector<_DUVA_SYNC_ITEM> records{item(1, u"a", u"a")};
    for (int i = 0; i < 100; ++i) records.push_back(item(0, u"a/f" + number(i), u"f" + number(i)));
    const std::vector<std::uint8_t> bytes = packList(records);
    // Find the least budget that takes the list; one byte less refuses it.
    std::uint64_t low = 0, high = 1u << 20;
    SyncItemList out;
    CPayloadReader all(bytes);
    // Shows that the upper bound really takes the list, without which the search below would have
    // no valid starting point.
    ASSERT_EQ(CDataPacker::unpackItemList(all, out, u'/', high), S_OK);
    // Keeps high at a budget that was accepted and low at one that was not, and halves the gap
    // until they are neighbours. From 1048576 this takes 20 rounds and leaves the least sufficient
    // budget in high.
    while (low + 1 < high) {
        const std::uint64_t mid = (low + high) / 2;
        CPayloadReader in(bytes);
        // A fresh output in each round keeps the items of an earlier attempt out of the result.
        SyncItemList tried;
        (CDataPacker::unpackItemList(in, tried, u'/', mid) == S_OK ? high : low) = mid;
    }
    CPayloadReader in(bytes);
    // Emptied first, as it still holds the list from the initial read and would hide whether the
    // refusal left items behind.
    out.clear();
    // The error differs from the E_FAIL of a damaged payload, so a caller can tell a list that is
    // too large from one that is broken.
    EXPECT_EQ(CDataPacker::unpackItemList(in, out, u'/', high - 1), hresultFromWin32(win32::ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_TRUE(out.empty());
}

TEST(ItemList, LargeTreeFindsEveryParentThroughItsIndex) {
    // 10,000 folders of 9 files each: 100,000 records; every one must land under its folder.
    CDataPacker p;
    for (int f = 0; f < 10000; ++f) {
        std::u16string folder = u"d" + number(f);
        ASSERT_EQ(p.packItem(item(1, folder, folder)), S_OK);
        // The names f0 to f8 repeat in every folder, so only the path can lead a file to its
        // parent.
        for (int k = 0; k < 9; ++k) {
            std::u16string name = u"f" + std::u16string(1, static_cast<char16_t>(u'0' + k));
            ASSERT_EQ(p.packItem(item(0, folder + u"/" + name, name)), S_OK);
        }
    }
    SyncItemList out;
    ASSERT_EQ(unpackList(p.bytes(), out), S_OK);
    ASSERT_EQ(out.size(), 10000u);
    // Checking each folder, not just the total, catches files that landed under the wrong one.
    for (const auto& folder : out) ASSERT_EQ(folder.children.size(), 9u);
}

} // namespace
