// What a server's reply may make the client hold: a reply longer than its kind needs is
// refused from its header, before any of its bytes are waited for or kept; a list whose items
// would take the client past its budget is refused whole. Either way the request fails with a
// code that says so and the connection ends.
#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "net/NetFixture.h"
#include "net/ReplyBound.h"

namespace {

using nettest::packet;
using nettest::payloadOf;

constexpr std::uint64_t kBudget = 256 * 1024;

// `count` files of one folder, as a server lists them.
std::vector<std::uint8_t> fileList(int count) {
    return payloadOf([&](CDataPacker& p) {
        for (int i = 0; i < count; ++i) {
            _DUVA_SYNC_ITEM f;
            const std::string name = "file" + std::to_string(i) + ".txt";
            f.name = std::u16string(name.begin(), name.end());
            f.relativePath = f.name;
            f.fullPath = u"/srv/share/" + f.name;
            p.packItem(f);
        }
    });
}

std::vector<std::uint8_t> folderList(int count) {
    return payloadOf([&](CDataPacker& p) {
        for (int i = 0; i < count; ++i) {
            _DUVA_FOLDER_ITEM f;
            const std::string name = "folder" + std::to_string(i);
            f.name = std::u16string(name.begin(), name.end());
            p.packFolderItem(f, 0);
        }
    });
}

// A header that declares `length` bytes, and none of them.
std::vector<std::uint8_t> headerOnly(std::uint8_t type, std::uint32_t length) {
    std::vector<std::uint8_t> head = packet(type, {});
    const auto len = nettest::le32(length);
    std::copy(len.begin(), len.end(), head.begin() + 9);
    return head;
}

class ReplyBound : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    nettest::FakeProbe probe;
    nettest::ScriptedServer server;
    CConnectionManager mgr{[this] {
        ConnectionSeams s = nettest::quietSeams(probe);
        s.listBudget = kBudget;
        return s;
    }()};
};

TEST_F(ReplyBound, RepliesBeyondWhatTheClientHoldsAreRefusedAndEndTheConnection) {
    const auto list = [](CConnectionManager& m) {
        SyncItemList items;
        HRESULT hr = m.getItemList(u"/srv/share", items, WIRE_DATA_FILES);
        EXPECT_TRUE(FAILED(hr) ? items.empty() : !items.empty());
        return hr;
    };
    const auto folders = [](CConnectionManager& m) {
        FolderItemList found;
        HRESULT hr = m.getSubFolders(WIRE_DATA_FILES, u"/srv/share", found);
        EXPECT_TRUE(FAILED(hr) ? found.empty() : !found.empty());
        return hr;
    };
    const auto root = [](CConnectionManager& m) {
        std::u16string path;
        return m.getRestoreRoot(path);
    };
    struct Row {
        const char* name;
        std::function<HRESULT(CConnectionManager&)> call;
        std::vector<std::uint8_t> reply;
        HRESULT expected;
    } rows[] = {
        // Declared lengths: nothing is waited for, however long the server would take.
        {"plain reply of 2 MiB", root, headerOnly(PKG_GET_RESTORE_ROOT_REPLY, 2u << 20), reply_bound::kTooLarge},
        {"list reply past the budget", list, headerOnly(PKG_ITEM_LIST_REPLY, kBudget + 1), reply_bound::kTooLarge},
        {"folder list past the budget", folders, headerOnly(PKG_FOLDERS_REPLY, kBudget + 1), reply_bound::kTooLarge},
        // Bytes within the bound whose items are not.
        {"items past the budget", list, packet(PKG_ITEM_LIST_REPLY, fileList(2000)), reply_bound::kTooLarge},
        {"folders past the budget", folders, packet(PKG_FOLDERS_REPLY, folderList(6000)), reply_bound::kTooLarge},
        // What fits is taken.
        {"items within the budget", list, packet(PKG_ITEM_LIST_REPLY, fileList(300)), S_OK},
        {"folders within the budget", folders, packet(PKG_FOLDERS_REPLY, folderList(300)), S_OK},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_LE(r.reply.size(), kBudget + 13);
        bool closed = false;
        server.serve([&](int fd) {
            nettest::readPacket(fd);
            nettest::writeAll(fd, r.reply);
            closed = nettest::clientClosed(fd, 10000);
        });
        ASSERT_EQ(mgr.connectToServer(u"127.0.0.1", server.port(), 1), S_OK);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(r.call(mgr), r.expected);
        if (FAILED(r.expected)) {
            EXPECT_LT(nettest::secondsSince(start), 5.0);
            EXPECT_FALSE(mgr.isConnected());
        }
        mgr.disconnect();
        server.join();
        EXPECT_TRUE(closed);
    }
}

} // namespace
