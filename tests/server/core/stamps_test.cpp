// Puts whose client stamps them (request 87 sent behind the body, as a row of puts sends it):
// each file takes its name only together with its time and bits, never with the moment it was
// written; what the client names in another request first goes in place as it is; and what it
// never stamped is gone with its connection, the file it would have replaced left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <mutex>

#include "platform/fs/Attributes.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileTime.h"
#include "platform/fs/LibcHooks.h"
#include "server/core/ServerFixture.h"

using namespace servertest;

namespace {

constexpr std::uint64_t kWhen = 0x01D5000000000000ull;

std::vector<std::uint8_t> stampPayload(const std::string& path, std::uint64_t ticks, std::uint32_t attributes) {
    return payloadOf([&](CDataPacker& p) {
        _DUVA_SYNC_ITEM item;
        item.fullPath = u16(path);
        item.name = u16(path.substr(path.rfind('/') + 1));
        item.relativePath = item.name;
        item.time = KVFILETIME::fromTicks(ticks);
        item.attributes = attributes;
        p.packItem(item);
    });
}

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The 5-byte size and the body.
std::vector<std::uint8_t> sizedBody(const std::string& body) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 5; ++i) out.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

class StampedPuts : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::makeDirs(share);
        server.configure({share}, {guidOf(1)});
        server.start();
        // The time each file had the moment it took its name.
        libchooks::afterRename = [this](int, const char*, int toDir, const char* to) {
            const std::string name = to;
            if (name.rfind(".duva-tmp-", 0) == 0 || libchooks::pathAt(toDir, to) != at(name)) return;
            struct stat st{};
            if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
            std::lock_guard<std::mutex> hold(mutex);
            timeAtRename[name] =
                platform::fs::ticksFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
        };
    }
    void TearDown() override { server.stop(); }

    // Puts the files in a row, as a client that sends each request with the body before it;
    // `after` goes with the last body. Each put answered "done".
    void putRow(Client& c, const std::vector<std::pair<std::string, std::string>>& files,
                const std::vector<std::uint8_t>& after) {
        ASSERT_TRUE(c.send(PKG_PUT_FILE_REQUEST, widePayload(at(files.front().first))));
        for (std::size_t i = 0; i < files.size(); ++i) {
            ASSERT_EQ(c.readWord(), 0) << files[i].first;
            const bool last = i + 1 == files.size();
            c.sendRaw(sizedBody(files[i].second) +
                      (last ? after : nettest::packet(PKG_PUT_FILE_REQUEST, widePayload(at(files[i + 1].first)))));
            ASSERT_EQ(c.readWord(), 0) << files[i].first;
            ASSERT_EQ(c.readWord(), 5) << files[i].first;
        }
    }
    std::vector<std::uint8_t> stamp(const std::string& name, std::uint64_t ticks, std::uint32_t attributes = 0) {
        return nettest::packet(PKG_SET_FILE_WRITE_TIME_REQUEST, stampPayload(at(name), ticks, attributes));
    }
    std::string at(const std::string& name) const { return share + "/" + name; }
    std::uint64_t timeOf(const std::string& name) const {
        platform::fs::FileInfo info;
        return SUCCEEDED(platform::fs::getInfo(u16(at(name)), info)) ? info.lastWriteTime : 0;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n = testenv::namesIn(share);
        std::sort(n.begin(), n.end());
        return n;
    }

    testenv::TempDir box;
    std::string share = box / "share";
    libchooks::Scope hooks;
    std::mutex mutex;
    std::map<std::string, std::uint64_t> timeAtRename;
    ServerHarness server;
};

} // namespace

TEST_F(StampedPuts, EachFileTakesItsNameOnlyWithItsTimeAndBits) {
    testenv::writeText(at("b.txt"), "old b");
    auto c = server.accepted();
    putRow(*c, {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}},
           stamp("a.txt", kWhen) + stamp("b.txt", kWhen + 1, platform::fs::kAttrArchive) +
               stamp("c.txt", kWhen + 2, platform::fs::kAttrReadOnly));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c->read().type, PKG_SET_FILE_WRITE_TIME_REPLY) << i;

    const std::map<std::string, std::uint64_t> expected{{"a.txt", kWhen}, {"b.txt", kWhen + 1}, {"c.txt", kWhen + 2}};
    {
        std::lock_guard<std::mutex> hold(mutex);
        EXPECT_EQ(timeAtRename, expected);
    }
    for (const auto& [name, ticks] : expected) {
        EXPECT_EQ(timeOf(name), ticks) << name;
        EXPECT_EQ(testenv::readText(at(name)), "new " + name.substr(0, 1)) << name;
    }
    std::uint32_t bits = 0;
    ASSERT_EQ(platform::fs::getAttributes(u16(at("b.txt")), bits), S_OK);
    EXPECT_TRUE(bits & platform::fs::kAttrArchive);
    EXPECT_TRUE(platform::fs::isReadOnly(u16(at("c.txt"))));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(StampedPuts, WhatTheClientNeverStampedIsGoneWithItsConnection) {
    testenv::writeText(at("old.txt"), "the user's old file");
    auto c = server.accepted();
    // The first is stamped, the second named by a get before any stamp, the third and fourth
    // never stamped: the connection ends first.
    putRow(*c, {{"stamped.txt", "s"}, {"got.txt", "g"}, {"old.txt", "replacement"}, {"new.txt", "n"}},
           stamp("stamped.txt", kWhen));
    EXPECT_EQ(c->read().type, PKG_SET_FILE_WRITE_TIME_REPLY);
    c->send(PKG_GET_FILE_REQUEST, widePayload(at("got.txt")));
    ASSERT_EQ(c->readWord(), 0);
    EXPECT_EQ(nettest::readBytes(c->fd(), 6), sizedBody("g"));
    c->sendWord(5);
    c->close();
    ASSERT_TRUE(server.waitForConnections(0));

    EXPECT_EQ(timeOf("stamped.txt"), kWhen);
    EXPECT_EQ(testenv::readText(at("got.txt")), "g");
    EXPECT_EQ(testenv::readText(at("old.txt")), "the user's old file");
    EXPECT_EQ(names(), (std::vector<std::string>{"got.txt", "old.txt", "stamped.txt"}));
}

// A client that sent its requests ahead once stamps what it puts: its later put, even one
// whose "done" it waits for, takes its name only with its stamp.
TEST_F(StampedPuts, AWaitingPutOfAClientThatStampsWaitsForItsStampToo) {
    auto c = server.accepted();
    putRow(*c, {{"first.txt", "1"}, {"second.txt", "2"}}, {});
    EXPECT_FALSE(testenv::exists(at("second.txt")));
    EXPECT_EQ(c->request(PKG_SET_FILE_WRITE_TIME_REQUEST, stampPayload(at("second.txt"), kWhen, 0)).type,
              PKG_SET_FILE_WRITE_TIME_REPLY);
    EXPECT_EQ(timeOf("second.txt"), kWhen);
    {
        std::lock_guard<std::mutex> hold(mutex);
        EXPECT_EQ(timeAtRename["second.txt"], kWhen);
    }
    EXPECT_FALSE(testenv::exists(at("first.txt")));
}
