// The raw exchange on the server: a put replaces a file only after its last byte, a client that
// goes away mid-body leaves the old file and no temp file behind, and a put answered before its
// batch was made durable, whose flush then failed, places nothing and refuses the client's next
// request on that path with the failure.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include "platform/error/Win32Error.h"
#include "server/core/ServerFixture.h"
#include "support/SpecialFiles.h"

using namespace servertest;

namespace {

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::makeDirs(box / "share/sub");
        testenv::writeText(target, "old content");
        server.configure({box / "share"}, {guidOf(1)});
        server.start();
    }
    void sendSize(Client& c, std::uint64_t size) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < 5; ++i) bytes.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        c.sendRaw(bytes);
    }

    testenv::TempDir box;
    std::string target = box / "share/sub/file.txt";
    ServerHarness server;
};

} // namespace

TEST_F(Transfer, PutReplacesTheFileAfterItsLastByte) {
    auto c = server.accepted();
    c->send(PKG_PUT_FILE_REQUEST, widePayload(target));
    ASSERT_EQ(c->readWord(), 0);
    sendSize(*c, 11);
    ASSERT_EQ(c->readWord(), 0);
    c->sendRaw({'n', 'e', 'w', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'});
    EXPECT_EQ(c->readWord(), 5);
    EXPECT_EQ(testenv::readText(target), "new content");
    EXPECT_EQ(namesIn(box / "share/sub"), std::vector<std::string>{"file.txt"});
}

TEST_F(Transfer, ClientGoneMidBodyLeavesTheOldFileAndNoTemp) {
    auto c = server.accepted();
    c->send(PKG_PUT_FILE_REQUEST, widePayload(target));
    ASSERT_EQ(c->readWord(), 0);
    sendSize(*c, 100000);
    ASSERT_EQ(c->readWord(), 0);
    c->sendRaw(std::vector<std::uint8_t>(1000, 'x'));
    c->close();
    ASSERT_TRUE(server.waitForConnections(0));
    EXPECT_EQ(testenv::readText(target), "old content");
    EXPECT_EQ(namesIn(box / "share/sub"), std::vector<std::string>{"file.txt"});
}

TEST_F(Transfer, TargetThatCannotBeMadeIsRefusedInTheFirstWord) {
    auto c = server.accepted();
    // A folder stands where the file would go; a folder on the way is missing.
    c->send(PKG_PUT_FILE_REQUEST, widePayload(box / "share/sub"));
    EXPECT_EQ(c->readWord(), static_cast<std::int32_t>(E_ACCESSDENIED));
    c->send(PKG_PUT_FILE_REQUEST, widePayload(box / "share/none/file.txt"));
    EXPECT_EQ(c->readWord(), static_cast<std::int32_t>(0x80070003u));
    EXPECT_EQ(c->request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
}

TEST_F(Transfer, GetNeverFollowsALinkOrWaitsOnAPipe) {
    ASSERT_EQ(::mkfifo((box / "share/sub/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(target.c_str(), (box / "share/sub/link").c_str()), 0);
    auto c = server.accepted();
    c->send(PKG_GET_FILE_REQUEST, widePayload(box / "share/sub/pipe"));
    EXPECT_EQ(c->readWord(), static_cast<std::int32_t>(E_ACCESSDENIED));
    // A link inside the share resolves inside it: the file it names is sent.
    c->send(PKG_GET_FILE_REQUEST, widePayload(box / "share/sub/link"));
    ASSERT_EQ(c->readWord(), 0);
    EXPECT_EQ(nettest::readBytes(c->fd(), 5), testenv::hexBytes("0B 00 00 00 00"));
    EXPECT_EQ(nettest::readBytes(c->fd(), 11).size(), 11u);
    c->sendWord(5);
    EXPECT_EQ(c->request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
}

// A FIFO, a socket and (where this process may make one) a device in the share: a get of each
// is refused in its first word without the file ever being opened, and a put onto each is
// refused the same way; the connection serves on.
TEST_F(Transfer, SpecialFilesAreRefusedInTheFirstWordAndNeverOpened) {
    std::string note;
    const std::vector<testenv::Special> kinds = testenv::makeableSpecials(box / "share/sub", &note);
    if (!note.empty()) std::cout << "[ NOTE     ] " << note << "\n";
    auto c = server.accepted();
    for (testenv::Special kind : kinds) {
        const std::string path = box / ("share/sub/" + std::string(testenv::specialName(kind)));
        SCOPED_TRACE(path);
        ASSERT_EQ(testenv::makeSpecial(kind, path), 0);
        testenv::OpenWatch watch;
        ASSERT_TRUE(watch.add(path));
        c->send(PKG_GET_FILE_REQUEST, widePayload(path));
        EXPECT_EQ(c->readWord(), static_cast<std::int32_t>(E_ACCESSDENIED));
        c->send(PKG_PUT_FILE_REQUEST, widePayload(path));
        EXPECT_EQ(c->readWord(), static_cast<std::int32_t>(E_ACCESSDENIED));
        EXPECT_EQ(watch.events(), 0) << "opened, read or written";
        EXPECT_TRUE(testenv::isSpecialAt(path));
    }
    EXPECT_EQ(c->request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
}

namespace {

// A request on the path of the put before it (`other`: a second path in the same folder).
struct NextRequest {
    const char* name;
    std::uint8_t type;
    std::vector<std::uint8_t> (*payload)(const std::string& path, const std::string& other);
};

void PrintTo(const NextRequest& r, std::ostream* os) { *os << r.name; }

std::vector<std::uint8_t> itemOf(const std::string& path, const std::string&) { return itemPayload(path); }
std::vector<std::uint8_t> getOf(const std::string& path, const std::string&) { return widePayload(path); }
std::vector<std::uint8_t> copyOf(const std::string& path, const std::string& other) {
    std::vector<std::uint8_t> both = itemPayload(path);
    const std::vector<std::uint8_t> to = itemPayload(other);
    both.insert(both.end(), to.begin(), to.end());
    return both;
}

class FailedFlush : public ::testing::TestWithParam<NextRequest> {
protected:
    void SetUp() override {
        testenv::makeDirs(box / "share/sub");
        testenv::writeText(target, "old content");
        server.configure({box / "share"}, {guidOf(1)});
        // Every flush of a batch fails, whichever way it is made.
        server.seams.putFlush = {[](int) { return EIO; }, [](int) { return EIO; }};
        server.start();
    }

    testenv::TempDir box;
    std::string target = box / "share/sub/file.txt";
    std::string other = box / "share/sub/other.txt";
    ServerHarness server;
};

} // namespace

TEST_P(FailedFlush, PlacesNothingAndRefusesTheNextRequestOnThePath) {
    const NextRequest next = GetParam();
    auto c = server.accepted();
    c->send(PKG_PUT_FILE_REQUEST, widePayload(target));
    ASSERT_EQ(c->readWord(), 0);
    c->sendRaw(testenv::hexBytes("0B 00 00 00 00"));
    ASSERT_EQ(c->readWord(), 0);
    // The body with the next request behind it, as a client that puts many files in a row
    // sends it: "done" comes before the batch is made durable.
    std::vector<std::uint8_t> bytes{'n', 'e', 'w', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'};
    const std::vector<std::uint8_t> request = nettest::packet(next.type, next.payload(target, other));
    bytes.insert(bytes.end(), request.begin(), request.end());
    c->sendRaw(bytes);
    ASSERT_EQ(c->readWord(), 5);

    EXPECT_EQ(refusalOf(*c, next.type), static_cast<std::int32_t>(platform::hresultFromErrno(EIO)));
    EXPECT_EQ(testenv::readText(target), "old content");
    EXPECT_EQ(namesIn(box / "share/sub"), std::vector<std::string>{"file.txt"});
    // Refused, not cut off.
    EXPECT_EQ(c->request(PKG_GET_RESTORE_ROOT_REQUEST, {}).type, PKG_GET_RESTORE_ROOT_REPLY);
}

INSTANTIATE_TEST_SUITE_P(Server, FailedFlush,
                         ::testing::Values(NextRequest{"Stamp", PKG_SET_FILE_WRITE_TIME_REQUEST, itemOf},
                                           NextRequest{"Get", PKG_GET_FILE_REQUEST, getOf},
                                           NextRequest{"Delete", PKG_DELETE_ITEM_REQUEST, itemOf},
                                           NextRequest{"CopyFrom", PKG_COPY_ITEM_REQUEST, copyOf}),
                         [](const auto& info) { return std::string(info.param.name); });
