/*
 * Runs a file-backed registry through RegistryKey handles and compares each result with a Win32
 * error number, 0 being success. The tests share one fixture that points the user hive at a
 * temporary home and the machine hive at a temporary folder. A test normally creates a key first,
 * then writes, reads, lists or deletes through that handle or a second one on the same path. Using
 * two handles shows which effects belong to the stored key and which to the handle. A few checks
 * look at the hive file itself for its place, its mode and its bytes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/error/HResult.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryPath.h"
#include "support/TestEnv.h"

using namespace platform::registry;

namespace {

constexpr std::u16string_view kProduct = u"Software\\Brimvale\\Duvanel";

// Member order matters: env takes its path from machine, so machine must be declared, and thus
// constructed, first. Googletest builds a new fixture object for each test, so no handle or folder
// carries over from one test to the next.
class RegistryKeyTest : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    testenv::TempDir machine;
    testenv::ScopedEnv env{{{"DUVA_HKLM_DB", machine / "etc/BRIMVALE/registry.db"}}};

    // Uses EXPECT and not ASSERT because a fatal assertion returns without a value and cannot
    // stand in a function that returns a key. After a failed create the test is marked failed but
    // goes on with whatever handle came back.
    RegistryKey make(std::u16string_view path, Root root = Root::CurrentUser) {
        RegistryKey key;
        EXPECT_EQ(RegistryKey::create(root, path, key), 0u);
        return key;
    }
};

// Keeps the permission bits with setuid, setgid and sticky and drops the file type: 0100600 for a
// regular file becomes 0600. A path that cannot be read gives 0, which no expected mode here
// equals, so a missing file fails the comparison.
mode_t modeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST_F(RegistryKeyTest, OpenMissingGivesTwoAndCreatesNothing) {
    RegistryKey key;
    EXPECT_EQ(RegistryKey::open(Root::CurrentUser, kProduct, key), win32::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key.isOpen());
    // A failed open must leave the disk as it was; the hive file comes into being with the first
    // create, not with a lookup.
    EXPECT_FALSE(testenv::exists(currentUserHivePath()));
    EXPECT_EQ(RegistryKey::open(Root::LocalMachine, kProduct, key), win32::ERROR_FILE_NOT_FOUND);

    // Now the hive exists but holds only the first part of the path. A partly present path must
    // give the same code as a missing hive.
    make(u"Software");
    EXPECT_EQ(RegistryKey::open(Root::CurrentUser, kProduct, key), win32::ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeyTest, CreateMakesParentsOnceAndHivesArePrivateOrMachineWide) {
    RegistryKey key;
    bool created = false;
    // None of the parents exist yet, so this one call has to make all four levels; opening the
    // third level further down confirms it.
    ASSERT_EQ(RegistryKey::create(Root::CurrentUser, u"Software\\Brimvale\\Duvanel\\RestorePoint", key, &created), 0u);
    EXPECT_TRUE(created);
    ASSERT_EQ(RegistryKey::create(Root::CurrentUser, u"Software\\Brimvale\\Duvanel\\RestorePoint", key, &created), 0u);
    EXPECT_FALSE(created);
    RegistryKey parent;
    EXPECT_EQ(RegistryKey::open(Root::CurrentUser, kProduct, parent), 0u);
    RegistryKey child;
    EXPECT_EQ(parent.openSubKey(u"RestorePoint", child), 0u);
    // Paths below a handle may also have several parts, and missing levels are made on the way;
    // created tells about the last one.
    ASSERT_EQ(parent.createSubKey(u"New\\Deeper", child, &created), 0u);
    EXPECT_TRUE(created);

    EXPECT_EQ(currentUserHivePath(), home.configHome() + "/BRIMVALE/registry.db");
    // The user hive is for its owner alone: the folder is 0700 and the file 0600. The machine hive
    // below is 0644, so other accounts can read it but not write it.
    EXPECT_EQ(modeOf(home.configHome() + "/BRIMVALE"), 0700u);
    EXPECT_EQ(modeOf(currentUserHivePath()), 0600u);

    // The returned handle is dropped at once; the call is made for its side effect of creating the
    // machine hive.
    make(u"Software\\Brimvale\\Kestrom", Root::LocalMachine);
    EXPECT_EQ(modeOf(machine / "etc/BRIMVALE/registry.db"), 0644u);
    // The two roots are separate hives.
    EXPECT_EQ(RegistryKey::open(Root::LocalMachine, kProduct, key), win32::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegistryKey::open(Root::CurrentUser, u"Software\\Brimvale\\Kestrom", key), win32::ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeyTest, BadPathsAndClosedHandles) {
    RegistryKey key;
    // A leading, a trailing and a doubled backslash each leave an empty part in the path. Such
    // paths are refused rather than tidied up, so one key cannot be reached by several spellings
    // of its separators.
    for (std::u16string_view bad : {u"\\Software", u"Software\\", u"Software\\\\Brimvale"})
        EXPECT_EQ(RegistryKey::create(Root::CurrentUser, bad, key), win32::ERROR_INVALID_PARAMETER);
    // A default-constructed handle was never opened. Reads, writes and subkey lookups on it must
    // report that, not a missing value or key.
    RegistryKey closed;
    std::uint32_t dw = 0;
    EXPECT_EQ(closed.queryDword(u"x", dw), win32::ERROR_INVALID_HANDLE);
    EXPECT_EQ(closed.setDword(u"x", 1), win32::ERROR_INVALID_HANDLE);
    EXPECT_EQ(closed.openSubKey(u"x", key), win32::ERROR_INVALID_HANDLE);
}

TEST_F(RegistryKeyTest, EachTypeRoundTripsAndTypedReadsRefuseOtherTypesAndSizes) {
    RegistryKey key = make(kProduct);
    ASSERT_EQ(key.setString(u"CurrentVersion", u"2.0.1 \u00e9\u4e2d"), 0u);
    ASSERT_EQ(key.setDword(u"Port", 6796), 0u);
    ASSERT_EQ(key.setQword(u"MAX SIZE", 0x123456789ABCull), 0u);
    ASSERT_EQ(key.setBinary(u"Blob", {0, 1, 2, 0xFF}), 0u);
    // An empty blob is a stored value of size zero, which is different from a missing value: the
    // query below succeeds.
    ASSERT_EQ(key.setBinary(u"Empty", {}), 0u);
    ASSERT_EQ(key.setString(u"", u"default value"), 0u);

    std::u16string s;
    std::uint32_t dw = 0;
    std::uint64_t qw = 0;
    std::vector<std::uint8_t> bin{9};
    EXPECT_EQ(key.queryString(u"CurrentVersion", s), 0u);
    EXPECT_EQ(s, u"2.0.1 \u00e9\u4e2d");
    EXPECT_EQ(key.queryDword(u"Port", dw), 0u);
    EXPECT_EQ(dw, 6796u);
    EXPECT_EQ(key.queryQword(u"MAX SIZE", qw), 0u);
    EXPECT_EQ(qw, 0x123456789ABCull);
    EXPECT_EQ(key.queryBinary(u"Blob", bin), 0u);
    EXPECT_EQ(bin, (std::vector<std::uint8_t>{0, 1, 2, 0xFF}));
    EXPECT_EQ(key.queryBinary(u"Empty", bin), 0u);
    // bin held the four bytes of Blob before this query, so an empty result proves that the output
    // is replaced and not appended to.
    EXPECT_TRUE(bin.empty());
    EXPECT_EQ(key.queryString(u"", s), 0u);
    EXPECT_EQ(s, u"default value");

    // Stored as the Win32 layouts: little-endian numbers, UTF-16LE text with its zero.
    std::uint32_t type = 0;
    std::vector<std::uint8_t> raw;
    ASSERT_EQ(key.queryValue(u"Port", type, raw), 0u);
    EXPECT_EQ(type, REG_DWORD);
    // 6796 is 0x1A8C, and the low byte comes first: 8C 1A 00 00.
    EXPECT_EQ(raw, testenv::hexBytes("8C 1A 00 00"));
    ASSERT_EQ(key.setString(u"Short", u"ab"), 0u);
    ASSERT_EQ(key.queryValue(u"Short", type, raw), 0u);
    EXPECT_EQ(type, REG_SZ);
    // Two characters and the terminating zero take two bytes each, 6 in all. The zero is stored
    // with the value although the string setter was not given one.
    EXPECT_EQ(raw, testenv::hexBytes("61 00 62 00 00 00"));

    // Wrong type, wrong size for the type, missing value; failures leave the output alone.
    qw = 77;
    EXPECT_EQ(key.queryQword(u"Port", qw), ERROR_UNSUPPORTED_TYPE);
    // 77 is a marker set just before the failed read; if the typed query wrote to its output
    // before checking the type, it would be gone.
    EXPECT_EQ(qw, 77u);
    EXPECT_EQ(key.queryDword(u"MAX SIZE", dw), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(key.queryString(u"Blob", s), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(key.queryBinary(u"CurrentVersion", bin), ERROR_UNSUPPORTED_TYPE);
    // The raw setter does not compare the size with the type, so four bytes can be stored as a
    // REG_QWORD. The typed read needs eight and reports a mismatch, a different code from the one
    // for a wrong type.
    ASSERT_EQ(key.setValue(u"Odd", REG_QWORD, {1, 2, 3, 4}), 0u);
    EXPECT_EQ(key.queryQword(u"Odd", qw), ERROR_DATATYPE_MISMATCH);
    EXPECT_EQ(qw, 77u);
    EXPECT_EQ(key.queryQword(u"CURRENT SIZE", qw), win32::ERROR_FILE_NOT_FOUND);
    // The conversion puts the Win32 code in the low 16 bits under the failure bit and facility 7,
    // so 2 becomes 0x80070002.
    EXPECT_EQ(hresultFromWin32(key.queryQword(u"CURRENT SIZE", qw)), static_cast<HRESULT>(0x80070002u));
    // An unsupported type number is turned away when storing, unlike the wrong size above, which
    // is noticed only when reading.
    EXPECT_EQ(key.setValue(u"Multi", 7, {0, 0}), win32::ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryKeyTest, BufferQueryReportsSizeAndRefusesSmallBuffers) {
    RegistryKey key = make(kProduct);
    ASSERT_EQ(key.setString(u"CurrentVersion", u"2.0"), 0u);  // 8 bytes with the zero
    std::uint32_t type = 0, size = 0;
    // With no buffer the call is a size question: it succeeds and reports the 8 bytes needed,
    // whatever size held before.
    EXPECT_EQ(key.queryValue(u"CurrentVersion", &type, nullptr, &size), 0u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 8u);
    std::uint8_t buf[8] = {};
    // size is both input and output. One byte short gives ERROR_MORE_DATA, and size is raised from
    // 7 to the 8 a caller needs for its next try.
    size = 7;
    EXPECT_EQ(key.queryValue(u"CurrentVersion", nullptr, buf, &size), win32::ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    size = sizeof buf;
    EXPECT_EQ(key.queryValue(u"CurrentVersion", nullptr, buf, &size), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 8), testenv::hexBytes("32 00 2E 00 30 00 00 00"));
    EXPECT_EQ(key.queryValue(u"Missing", &type, buf, &size), win32::ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeyTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    RegistryKey key = make(u"Software\\Brimvale\\Duvanel\\RestorePoint");
    RegistryKey same;
    ASSERT_EQ(RegistryKey::open(Root::CurrentUser, u"SOFTWARE\\brimvale\\DUVANEL\\restorepoint", same), 0u);
    ASSERT_EQ(key.setQword(u"Current Size", 5), 0u);
    // The second write goes through another handle and another spelling, yet must hit the same
    // value. The result is one value holding 6, still listed under the name from the first write.
    ASSERT_EQ(same.setQword(u"CURRENT SIZE", 6), 0u);
    std::uint64_t qw = 0;
    EXPECT_EQ(key.queryQword(u"current size", qw), 0u);
    EXPECT_EQ(qw, 6u);
    std::vector<ValueInfo> vals;
    ASSERT_EQ(key.values(vals), 0u);
    ASSERT_EQ(vals.size(), 1u);
    EXPECT_EQ(vals[0].name, u"Current Size");

    // Beyond ASCII too: Latin-1, Greek, Cyrillic.
    RegistryKey intl = make(u"Software\\\u00c4rger\\\u03a3\u0399\u0393\u039c\u0391\\\u0416\u0443\u043a");
    RegistryKey lower;
    EXPECT_EQ(RegistryKey::open(Root::CurrentUser, u"software\\\u00e4RGER\\\u03c3\u03b9\u03b3\u03bc\u03b1\\\u0436\u0423\u041a", lower), 0u);
    // Starts as true so that the false below has to come from create, which found the key already
    // there.
    bool created = true;
    RegistryKey again;
    ASSERT_EQ(RegistryKey::create(Root::CurrentUser, u"SOFTWARE\\BRIMVALE", again, &created), 0u);
    EXPECT_FALSE(created);
    std::vector<std::u16string> names;
    ASSERT_EQ(RegistryKey::open(Root::CurrentUser, u"software", same), 0u);
    ASSERT_EQ(same.subKeyNames(names), 0u);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Brimvale", u"\u00c4rger"}));
}

TEST_F(RegistryKeyTest, EnumerationIsInNameOrderWithoutRegardToCase) {
    RegistryKey key = make(kProduct);
    // Created out of order on purpose. Plain code unit order would give Alpha, GAMMA, beta,
    // because capitals come before small letters; the expected list has beta in the middle.
    for (auto n : {u"beta", u"Alpha", u"GAMMA"}) {
        RegistryKey sub;
        ASSERT_EQ(key.createSubKey(n, sub), 0u);
    }
    ASSERT_EQ(key.setDword(u"zeta", 1), 0u);
    ASSERT_EQ(key.setString(u"Eta", u"x"), 0u);
    ASSERT_EQ(key.setBinary(u"theta", {1, 2, 3}), 0u);

    std::vector<std::u16string> names;
    ASSERT_EQ(key.subKeyNames(names), 0u);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"GAMMA"}));
    std::u16string name;
    EXPECT_EQ(key.enumSubKey(0, name), 0u);
    EXPECT_EQ(name, u"Alpha");
    EXPECT_EQ(key.enumSubKey(2, name), 0u);
    EXPECT_EQ(name, u"GAMMA");
    // With three subkeys the valid indexes are 0 to 2. The first index past them gives
    // ERROR_NO_MORE_ITEMS, which is how a loop over enumSubKey knows to stop.
    EXPECT_EQ(key.enumSubKey(3, name), win32::ERROR_NO_MORE_ITEMS);

    std::vector<ValueInfo> vals;
    ASSERT_EQ(key.values(vals), 0u);
    ASSERT_EQ(vals.size(), 3u);
    EXPECT_EQ(vals[0].name, u"Eta");
    EXPECT_EQ(vals[0].type, REG_SZ);
    // Sizes are in stored bytes: one character and its zero make 4.
    EXPECT_EQ(vals[0].size, 4u);
    EXPECT_EQ(vals[1].name, u"theta");
    EXPECT_EQ(vals[1].size, 3u);
    EXPECT_EQ(vals[2].name, u"zeta");
    EXPECT_EQ(vals[2].type, REG_DWORD);
}

TEST_F(RegistryKeyTest, DeleteKeyNeedsAKeyWithoutSubKeysAndDeleteTreeTakesEverything) {
    RegistryKey root = make(u"Software\\BRIMVALE");
    RegistryKey leaf = make(u"Software\\BRIMVALE\\Duvanel\\RestorePoint");
    ASSERT_EQ(leaf.setQword(u"CURRENT SIZE", 10), 0u);
    RegistryKey other = make(u"Software\\BRIMVALE\\Kestrom");

    // The key still has RestorePoint below it, so a plain delete is refused and nothing changes.
    // Removing that leaf by its relative path succeeds a few lines on.
    EXPECT_EQ(root.deleteKey(u"Duvanel"), win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(root.deleteKey(u"Missing"), win32::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(root.deleteKey(u""), win32::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(root.deleteKey(u"duvanel\\restorepoint"), 0u);
    // The old handle now points at a deleted key.
    std::uint64_t qw = 0;
    EXPECT_EQ(leaf.queryQword(u"CURRENT SIZE", qw), ERROR_KEY_DELETED);
    EXPECT_EQ(leaf.setQword(u"CURRENT SIZE", 1), ERROR_KEY_DELETED);
    RegistryKey sub;
    EXPECT_EQ(leaf.createSubKey(u"X", sub), ERROR_KEY_DELETED);
    // Re-creating the key does not bring back its values or revive the old handle.
    RegistryKey fresh = make(u"Software\\BRIMVALE\\Duvanel\\RestorePoint");
    EXPECT_EQ(fresh.queryQword(u"CURRENT SIZE", qw), win32::ERROR_FILE_NOT_FOUND);
    // A handle is tied to the key it was opened on, not to the path. A new key under the same name
    // therefore leaves leaf dead while fresh works, and fresh starts without the old value.
    EXPECT_EQ(leaf.queryQword(u"CURRENT SIZE", qw), ERROR_KEY_DELETED);

    ASSERT_EQ(fresh.setQword(u"CURRENT SIZE", 3), 0u);
    // Gives the tree two branches, one of them three levels deep and the other with a value, so
    // deleteTree has to recurse to succeed.
    make(u"Software\\BRIMVALE\\Duvanel\\Deep\\Deeper\\Deepest");
    EXPECT_EQ(root.deleteTree(u"Duvanel"), 0u);
    RegistryKey probe;
    EXPECT_EQ(root.openSubKey(u"Duvanel", probe), win32::ERROR_FILE_NOT_FOUND);
    // The sibling must survive; only the named branch goes.
    EXPECT_EQ(root.openSubKey(u"Kestrom", probe), 0u);
    EXPECT_EQ(root.deleteTree(u"Duvanel"), win32::ERROR_FILE_NOT_FOUND);

    // An empty path empties the key itself.
    ASSERT_EQ(root.setDword(u"v", 1), 0u);
    EXPECT_EQ(root.deleteTree(u""), 0u);
    std::vector<std::u16string> names;
    // root itself is still a live key after being emptied, so listing it succeeds with nothing in
    // it. The handle on its former subkey, used at the end, reports a deleted key.
    EXPECT_EQ(root.subKeyNames(names), 0u);
    EXPECT_TRUE(names.empty());
    std::vector<ValueInfo> vals;
    EXPECT_EQ(root.values(vals), 0u);
    EXPECT_TRUE(vals.empty());
    EXPECT_EQ(other.setDword(u"x", 1), ERROR_KEY_DELETED);
}

TEST_F(RegistryKeyTest, DeleteValue) {
    RegistryKey key = make(kProduct);
    ASSERT_EQ(key.setDword(u"Port", 1), 0u);
    // Deleting ignores case like the other lookups. A second delete finds nothing and says so
    // instead of counting as success.
    EXPECT_EQ(key.deleteValue(u"PORT"), 0u);
    std::uint32_t dw = 0;
    EXPECT_EQ(key.queryDword(u"Port", dw), win32::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.deleteValue(u"Port"), win32::ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeyTest, AdjustQwordAddsAndClampsAtZero) {
    RegistryKey key = make(u"Software\\Brimvale\\Duvanel\\RestorePoint");
    // 99 is not a result of any step, so the first check also shows that the new total is handed
    // back.
    std::uint64_t v = 99;
    ASSERT_EQ(key.adjustQword(u"CURRENT SIZE", 5, true, &v), 0u);  // missing counts as 0
    EXPECT_EQ(v, 5u);
    ASSERT_EQ(key.adjustQword(u"CURRENT SIZE", -3, true, &v), 0u);
    EXPECT_EQ(v, 2u);
    // 2 - 7 would wrap to a huge unsigned number; the result stops at 0 instead, both in v and in
    // the stored value read back below.
    ASSERT_EQ(key.adjustQword(u"CURRENT SIZE", -7, true, &v), 0u);
    EXPECT_EQ(v, 0u);
    std::uint64_t stored = 1;
    ASSERT_EQ(key.queryQword(u"current size", stored), 0u);
    EXPECT_EQ(stored, 0u);
    ASSERT_EQ(key.setDword(u"Port", 1), 0u);
    // Only a missing value counts as 0. One of another type is an error, so a DWORD is not
    // silently turned into a QWORD.
    EXPECT_EQ(key.adjustQword(u"Port", 1, true, &v), ERROR_UNSUPPORTED_TYPE);
}

TEST_F(RegistryKeyTest, DamagedHiveIsReportedNotRebuilt) {
    std::string path = currentUserHivePath();
    // No registry call has run yet, so the hive's folder has to be made by hand before the damaged
    // file can be put there.
    testenv::makeDirs(path.substr(0, path.rfind('/')));
    testenv::writeText(path, std::string(4096, 'x'));
    RegistryKey key;
    EXPECT_EQ(RegistryKey::create(Root::CurrentUser, kProduct, key), ERROR_BADDB);
    // Create must not replace an unreadable hive with an empty one; the bytes have to be exactly
    // those written above.
    EXPECT_EQ(testenv::readText(path), std::string(4096, 'x'));
}

TEST_F(RegistryKeyTest, MachineHiveDefaultsBesideTheInstallPrefix) {
    // Takes away the override set by the fixture for the length of this test, so the built-in
    // default is what gets asked.
    testenv::ScopedEnv unset({{"DUVA_HKLM_DB", std::nullopt}});
    std::string self = testenv::selfExe();
    std::string folder = self.substr(0, self.rfind('/'));
    // Cuts two parts off the executable's path: /p/bin/test gives the folder /p/bin and then /p,
    // so the hive is expected at /p/etc/BRIMVALE/registry.db.
    EXPECT_EQ(localMachineHivePath(), folder.substr(0, folder.rfind('/')) + "/etc/BRIMVALE/registry.db");
}
