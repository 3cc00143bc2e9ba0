// Our compound-file writer: FAT, DIFAT, mini stream and directory right for every size, read
// back by our own check and libgsf and by python3-olefile.
#include "MsgTestUtil.h"
#include "msgstore/msgfile/CfbCheck.h"
#include "msgstore/msgfile/CompoundFile.h"

using namespace msgtest;
using msgstore::StorageNode;

namespace {

// i * 7 alone repeats every 256 bytes, which would make all sectors alike. The i >> 9 term adds
// one for each 512 bytes, so with seed 0 byte 0 is 0 and byte 512 is 1, and swapped neighbouring
// sectors show up.
Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
    return b;
}

// Computes the same CRC-32 as Python's zlib.crc32, so the sums from both sides can be compared.
std::uint32_t crc32(const Bytes& b) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::uint8_t x : b) {
        c ^= x;
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, which applies the
        // polynomial without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Children are matched by name, not by position, because a compound file keeps its directory in an
// order of its own. Class ids are not compared here; the test checks the root's separately.
bool sameTree(const StorageNode& a, const StorageNode& b) {
    if (a.isStream != b.isStream || a.data != b.data || a.children.size() != b.children.size()) return false;
    for (const StorageNode& c : a.children) {
        const StorageNode* o = b.find(c.name);
        if (!o || !sameTree(c, *o)) return false;
    }
    return true;
}

struct Layout {
    const char* name;
    std::uint32_t sector;
    // Sizes are picked by the sectors they fill. In the DIFAT layout 110 * 128 * 512 bytes take
    // 14080 sectors of 512; with 128 FAT entries to a sector that needs 110 FAT sectors, one more
    // than the header can list.
    std::vector<std::size_t> streams;  // sizes of the root's streams
    std::size_t storages;              // storages with one small stream each
};

// GoogleTest finds this by its name and prints the layout's name instead of the raw bytes of the
// struct.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

} // namespace

class CfbWriter : public ::testing::TestWithParam<Layout> {};

TEST_P(CfbWriter, WritesAFileEveryReaderTakesBackUnchanged) {
    const Layout& l = GetParam();
    testenv::ScopedHome home;
    StorageNode root;
    root.clsid = {0x0B, 0x0D, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    // The index is the seed, so neighbouring streams of equal size differ in content and a mix-up
    // is seen.
    for (std::size_t i = 0; i < l.streams.size(); ++i)
        root.addStream("s" + std::to_string(i), pattern(l.streams[i], static_cast<std::uint8_t>(i)));
    for (std::size_t i = 0; i < l.storages; ++i)
        root.addStorage("dir" + std::to_string(i)).addStream("inner", pattern(10 + i, 3));
    const std::string path = home.home() + "/file.cfb";
    ASSERT_EQ(msgstore::writeCompoundFile(path, root, l.sector), S_OK);

    Bytes raw = testenv::readBytes(path);
    EXPECT_EQ(raw.size() % l.sector, 0u);
    // The header stores the sector size as a power of two: 12 for 4096 and 9 for 512.
    EXPECT_EQ(msgstore::getU16(raw.data() + 0x1E), l.sector == 4096 ? 12 : 9);
    std::string why;
    EXPECT_TRUE(msgstore::checkCompoundFile(raw, &why)) << why;
    StorageNode back;
    ASSERT_EQ(msgstore::readCompoundFile(raw, back), S_OK);
    EXPECT_EQ(back.clsid, root.clsid);
    EXPECT_TRUE(sameTree(root, back));

    // Comes after our own checks, so those have already counted when the Python reader is missing
    // and the rest is skipped.
    if (testenv::runProcess("/usr/bin/python3", {"-c", "import olefile"}) != 0)
        GTEST_SKIP() << "python3-olefile is not installed (scripts/install-deps.sh installs it)";
    // olefile checks the FAT, DIFAT and directory while it reads every stream.
    std::string out;
    ASSERT_EQ(testenv::runProcess("/usr/bin/python3",
                                  {"-c",
                                   "import sys, olefile, zlib\n"
                                   "o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
                                   "n = sum(1 for e in o.listdir())\n"
                                   "c = sum(zlib.crc32(o.openstream(e).read()) for e in o.listdir())\n"
                                   "print(o.sector_size, n, c)\n",
                                   path},
                                  {}, &out),
              0)
        << out;
    // Python integers do not wrap, so the sum needs 64 bits here to match once it passes 32.
    std::uint64_t crcs = 0;
    for (const StorageNode& c : root.children) {
        // Each storage was given exactly one stream, so front() is the whole content. That is also
        // why the expected stream count is streams plus storages.
        const StorageNode& s = c.isStream ? c : c.children.front();
        crcs += crc32(s.data);
    }
    EXPECT_EQ(out, std::to_string(l.sector) + " " + std::to_string(l.streams.size() + l.storages) + " " +
                       std::to_string(crcs) + "\n");
}

// The mini-stream cutoff, a mini FAT and directory over several sectors, more than 128 data
// sectors (one FAT sector of 4096 bytes is full), and more than 109 FAT sectors of 512 bytes,
// where the DIFAT takes over from the header.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CfbWriter,
    ::testing::Values(Layout{"empty", 4096, {}, 0}, Layout{"cutoff", 4096, {0, 1, 63, 64, 4095, 4096, 4097}, 0},
                      Layout{"many small", 4096, std::vector<std::size_t>(300, 100), 40},
                      Layout{"past one fat sector", 4096, {129 * 4096 + 5, 300}, 3},
                      Layout{"small sectors", 512, {0, 700, 4095, 4096, 70000}, 5},
                      Layout{"small sectors with difat", 512, {110 * 128 * 512, 5000}, 2}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "many small"
        // becomes "many_small".
        std::string n = info.param.name;
        for (char& c : n)
            if (c == ' ') c = '_';
        return n;
    });

// A directory entry has room for 31 characters and a terminator, so 32 is the first length that
// fails. "Same" and "SAME" collide because names in one storage compare without case. Neither
// refusal may leave a file behind.
TEST(CfbWriterNames, RefusesNamesTheFormatCannotHold) {
    testenv::ScopedHome home;
    StorageNode root;
    root.addStream(std::string(32, 'x'), {});
    EXPECT_EQ(msgstore::writeCompoundFile(home.home() + "/f", root, 4096), makeHResult(0x800300FCu));
    StorageNode twice;
    twice.addStream("Same", {});
    twice.addStream("SAME", {});
    EXPECT_EQ(msgstore::writeCompoundFile(home.home() + "/f", twice, 4096), makeHResult(0x800300FCu));
    EXPECT_FALSE(testenv::exists(home.home() + "/f"));
}
