// The server's configuration store: the file's bytes, failures of every kind, the file that
// cannot be read kept aside, and the start-at-logon entry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sys/stat.h>

#include "common/ResultCodes.h"
#include "platform/path/Path.h"
#include "server/core/ConfigMgr.h"
#include "server/core/ServerFixture.h"
#include "support/TestEnv.h"

// The largest single allocation while `g_tracking` is on.
namespace {
// Off by default, so the test framework's own allocations are not counted. Both variables are
// atomic because operator new can be entered from any thread.
std::atomic<bool> g_tracking{false};
std::atomic<std::size_t> g_largest{0};
} // namespace

// Replaces the program-wide operator new, so ordinary allocations made inside the code under test
// are measured without that code knowing. A request for zero bytes asks malloc for one, because
// malloc(0) may return null, which would be taken here for a lack of memory.
void* operator new(std::size_t n) {
    if (g_tracking.load(std::memory_order_relaxed) && n > g_largest.load(std::memory_order_relaxed)) g_largest = n;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Both forms have to release with free, since the memory came from malloc above. The sized form is
// replaced too, because the compiler may call it instead of the plain one.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace servertest;

namespace {

// A record whose port, share flag and reserved word all differ from those of a new record, so a
// field that is dropped on the way to the file shows up in a comparison. The second folder has a
// letter outside ASCII to exercise the text conversion.
_DUVA_SERVER_CONFIG sample() {
    _DUVA_SERVER_CONFIG c;
    c.shareMail = 1;
    c.shareFolders = {u"/srv/share", u"/home/ann/Öffentlich"};
    c.reserved = 7;
    _DUVA_HOST_ITEM h;
    h.ip = u"192.168.1.20";
    h.hostName = u"PC1";
    h.userName = u"Ann Example";
    h.guid = guidOf(3);
    c.trustedHosts.push_back(h);
    c.startAtLogon = 1;
    c.port = 7000;
    return c;
}

// Builds the hex text of one stored string: each character as a little-endian UTF-16 unit, then a
// newline unit as terminator. "PC" gives "50 00 43 00 0A 00 ". The high byte is written as a fixed
// 00, so this works for ASCII only.
std::string wide(const std::string& ascii) {
    std::string hex;
    for (char c : ascii) {
        // One character needs six characters of text and the terminating null, seven in all.
        char b[8];
        std::snprintf(b, sizeof b, "%02X 00 ", static_cast<unsigned char>(c));
        hex += b;
    }
    return hex + "0A 00 ";
}

class Config : public ::testing::Test {
protected:
    // Declared before config, so it is constructed first and destroyed last.
    testenv::ScopedHome home;
    CConfigMgr config;
    std::string path() const { return u8(config.path()); }
};

} // namespace

TEST_F(Config, FileHoldsTheFieldsInOrder) {
    _DUVA_SERVER_CONFIG c;
    c.shareMail = 1;
    c.shareFolders = {u"/a"};
    c.reserved = 7;
    _DUVA_HOST_ITEM h{u"1.2.3.4", u"PC", u"u", guidOf(1)};
    c.trustedHosts.push_back(h);
    c.startAtLogon = 1;
    c.port = 7000;
    ASSERT_EQ(config.saveConfig(c), S_OK);
    // The layout in order: header, share flag, folder count and folders, reserved word, host
    // count, then per host three strings and a 16-byte GUID, then the logon flag and the port.
    // Numbers take four bytes, low byte first: 7000 is 0x1B58, hence "58 1B 00 00". Strings carry
    // no length, only their newline.
    const std::string expected = wide("DuvaConfig") + "01 00 00 00 " + "01 00 00 00 " + wide("/a") + "07 00 00 00 " +
                                 "01 00 00 00 " + wide("1.2.3.4") + wide("PC") + wide("u") +
                                 "11 11 11 11 23 22 33 43 01 02 03 04 05 06 07 08 " + "01 00 00 00 " + "58 1B 00 00";
    EXPECT_EQ(testenv::readBytes(path()), testenv::hexBytes(expected));
}

TEST_F(Config, RoundTripKeepsEveryFieldAndTheReservedWord) {
    ASSERT_EQ(config.saveConfig(sample()), S_OK);
    // A second manager does the loading, so the values can only have come from the file, not from
    // what the first one remembers.
    CConfigMgr other;
    _DUVA_SERVER_CONFIG loaded;
    ASSERT_EQ(other.loadConfig(loaded), S_OK);
    EXPECT_EQ(loaded, sample());
    EXPECT_EQ(other.record(), sample());
}

TEST_F(Config, NewRecordAndMissingFile) {
    _DUVA_SERVER_CONFIG fresh;
    EXPECT_EQ(fresh.port, 6796);
    EXPECT_EQ(fresh.shareMail, 0);
    EXPECT_EQ(fresh.reserved, 0);
    // Starts from a filled record, so that a failed load which cleared or changed the caller's
    // data would be noticed.
    _DUVA_SERVER_CONFIG loaded = sample();
    EXPECT_EQ(config.loadConfig(loaded), hresultFromWin32(2));
    EXPECT_EQ(loaded, sample());
    // With no file there is nothing to keep aside.
    EXPECT_FALSE(testenv::exists(path() + ".bad"));
}

TEST_F(Config, FolderAndFileAreTheOwnersOnly) {
    ASSERT_EQ(config.saveConfig(sample()), S_OK);
    struct stat st{};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so none of these may be set
    // either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(u8(platform::path::parent(config.path())).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(Config, AnotherHeaderAndEveryCutAreNoConfiguration) {
    ASSERT_EQ(config.saveConfig(sample()), S_OK);
    const std::vector<std::uint8_t> whole = testenv::readBytes(path());
    std::vector<std::uint8_t> foreign = whole;
    // Character 9 of the header is its last letter, and at two bytes each its low byte is byte 18.
    // One changed letter must be enough for a refusal.
    foreign[2 * 9] = 'G';   // "DuvaConfiG"
    std::vector<std::vector<std::uint8_t>> cases = {foreign};
    // Every proper prefix, from the empty file to the one lacking only the last byte of the port.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) cases.emplace_back(whole.begin(), whole.begin() + cut);
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        // Written anew in each round, because a load that fails on the content moves the file
        // away.
        testenv::writeBytes(path(), bytes);
        _DUVA_SERVER_CONFIG loaded;
        EXPECT_EQ(config.loadConfig(loaded), E_SERVER_CONFIG_FILE);
        // Fields read before the fault must not reach the caller: the record stays a new one.
        EXPECT_EQ(loaded, _DUVA_SERVER_CONFIG{});
    }
    // The counter-check: the untouched bytes still load, so the failures above came from the
    // changes alone.
    testenv::writeBytes(path(), whole);
    _DUVA_SERVER_CONFIG loaded;
    EXPECT_EQ(config.loadConfig(loaded), S_OK);
}

TEST_F(Config, CountsTheFileCannotBackCostNothing) {
    // A header, share mail, then 0xFFFFFFFF folders, or none and 0xFFFFFFFF hosts, in 100 bytes.
    const std::string counts[] = {"00 00 00 00 FF FF FF FF", "00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF FF"};
    for (const std::string& tail : counts) {
        SCOPED_TRACE(tail);
        std::vector<std::uint8_t> bytes = testenv::hexBytes(wide("DuvaConfig") + tail);
        while (bytes.size() < 100) bytes.push_back('x');
        testenv::writeBytes(path(), bytes);
        _DUVA_SERVER_CONFIG loaded;
        // The maximum is reset before tracking starts, and the result is kept in a variable so
        // that the checks, which may allocate themselves, run after tracking has ended.
        g_largest = 0;
        g_tracking = true;
        HRESULT hr = config.loadConfig(loaded);
        g_tracking = false;
        EXPECT_EQ(hr, E_SERVER_CONFIG_FILE);
        // Sizing a list from the count 0xFFFFFFFF would ask for gigabytes; reading a 100-byte file
        // stays far below 64 KiB.
        EXPECT_LT(g_largest.load(), 64u * 1024u);
    }
}

TEST_F(Config, FileThatCannotBeReadIsKeptAsideBeforeAnySave) {
    const std::vector<std::uint8_t> garbage = testenv::hexBytes("44 00 75 00 76 00 FF FF 01 02");
    testenv::writeBytes(path(), garbage);
    _DUVA_SERVER_CONFIG loaded;
    EXPECT_EQ(config.loadConfig(loaded), E_SERVER_CONFIG_FILE);
    // The file is moved, not copied, so a later save cannot overwrite the only copy of the user's
    // old settings.
    EXPECT_FALSE(testenv::exists(path()));
    EXPECT_EQ(testenv::readBytes(path() + ".bad"), garbage);
    // The next load is the normal first state; a save writes a new file beside the kept one.
    EXPECT_EQ(config.loadConfig(loaded), hresultFromWin32(2));
    ASSERT_EQ(config.saveConfig(sample()), S_OK);
    EXPECT_EQ(testenv::readBytes(path() + ".bad"), garbage);
}

TEST_F(Config, ReadOnlyFileIsSaved) {
    ASSERT_EQ(config.saveConfig(_DUVA_SERVER_CONFIG{}), S_OK);
    ASSERT_EQ(::chmod(path().c_str(), 0400), 0);
    ASSERT_EQ(config.saveConfig(sample()), S_OK);
    _DUVA_SERVER_CONFIG loaded;
    ASSERT_EQ(config.loadConfig(loaded), S_OK);
    EXPECT_EQ(loaded, sample());
    struct stat st{};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    // The save has to bring back 0600, not carry over the 0400 set above. This also tells
    // something when the test runs as root, whom mode bits do not keep from writing.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(Config, StartAtLogonIsAnAutostartEntry) {
    EXPECT_EQ(CConfigMgr::autoRunValue(u"/opt/p/DVUServer"), u"\"/opt/p/DVUServer\" /a");
    config.setProgramPath(u"/opt/p/DVUServer");
    _DUVA_SERVER_CONFIG c;
    c.startAtLogon = 1;
    ASSERT_EQ(config.saveConfig(c), S_OK);
    // saveAutoRun takes no argument and goes by the setting stored last, so saveConfig has to come
    // first.
    ASSERT_EQ(config.saveAutoRun(), S_OK);
    const std::string entry = home.configHome() + "/autostart/DVUServer.desktop";
    EXPECT_EQ(testenv::readText(entry), "[Desktop Entry]\nType=Application\nName=DVUServer\nExec=\"/opt/p/DVUServer\" /a\n"
                                        "TryExec=/opt/p/DVUServer\n");
    c.startAtLogon = 0;
    ASSERT_EQ(config.saveConfig(c), S_OK);
    // The same call removes the entry once the stored setting is off.
    ASSERT_EQ(config.saveAutoRun(), S_OK);
    EXPECT_FALSE(testenv::exists(entry));
}

TEST_F(Config, StartAtLogonOffWithoutEntryChangesNothing) {
    ASSERT_EQ(config.saveConfig(_DUVA_SERVER_CONFIG{}), S_OK);
    EXPECT_EQ(config.saveAutoRun(), S_OK);
    // Not even the autostart folder may be created when there is nothing to remove.
    EXPECT_FALSE(testenv::exists(home.configHome() + "/autostart"));
}

TEST_F(Config, ProgramPathIsQuotedAsTheEntryFormatWants) {
    // TryExec is a plain string value: the path as it is, a backslash written as two.
    struct Case {
        std::u16string program;
        // Exec is escaped twice, first as a quoted argument and then as a string value. A quote
        // becomes \" and then \\", a backslash ends up as four, and a percent sign is doubled
        // because a single one starts a field code.
        std::string exec;
        std::string tryExec;
    } cases[] = {
        {u"/opt/my p/DVUServer", "\"/opt/my p/DVUServer\" /a", "/opt/my p/DVUServer"},
        {u"/opt/q\"$`/DVUServer", "\"/opt/q\\\\\"\\\\$\\\\`/DVUServer\" /a", "/opt/q\"$`/DVUServer"},
        {u"/opt/back\\slash/100%/DVUServer", "\"/opt/back\\\\\\\\slash/100%%/DVUServer\" /a",
         "/opt/back\\\\slash/100%/DVUServer"},
    };
    _DUVA_SERVER_CONFIG c;
    c.startAtLogon = 1;
    ASSERT_EQ(config.saveConfig(c), S_OK);
    for (const Case& k : cases) {
        SCOPED_TRACE(u8(k.program));
        config.setProgramPath(k.program);
        ASSERT_EQ(config.saveAutoRun(), S_OK);
        EXPECT_EQ(testenv::readText(home.configHome() + "/autostart/DVUServer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=DVUServer\nExec=" + k.exec + "\nTryExec=" + k.tryExec + "\n");
    }
    // A line break in the path would end the Exec line and let the rest be read as further lines
    // of the entry, so the path is turned down.
    config.setProgramPath(u"/opt/p\n[Desktop Entry]/DVUServer");
    EXPECT_EQ(config.saveAutoRun(), E_INVALIDARG);
}
