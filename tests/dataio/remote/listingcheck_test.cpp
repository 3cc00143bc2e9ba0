// What a run listed on a server, checked once its connection was made again, against a
// scripted server: on the connection the listing was taken on nothing is asked; on a new one
// the folder is listed afresh once, and each item is compared with that listing (its kind, a
// file's size and time; a file to be made must be missing, unless the run may have put it
// there itself at that size).
#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "dataio/remote/ListingCheck.h"
#include "net/NetFixture.h"
#include "platform/error/Win32Error.h"
#include "platform/fs/Copy.h"

namespace {

using nettest::packet;

constexpr std::uint64_t kTicks = 133000000000000000ull;
const std::u16string kRoot = u"\\\\pc\\/srv/share";

_DUVA_SYNC_ITEM onServer(const std::u16string& rel, std::int32_t kind, std::uint64_t size, std::uint64_t ticks) {
    _DUVA_SYNC_ITEM i;
    i.kind = kind;
    i.attributes = kind ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    i.fullPath = u"/srv/share/" + rel;
    i.relativePath = rel;
    i.name = rel.substr(rel.rfind(u'/') + 1);
    i.size = size;
    i.time = KVFILETIME::fromTicks(ticks);
    return i;
}

std::vector<std::uint8_t> listReply(const std::vector<_DUVA_SYNC_ITEM>& items) {
    return packet(PKG_ITEM_LIST_REPLY, nettest::payloadOf([&](CDataPacker& p) {
                      for (const _DUVA_SYNC_ITEM& i : items) p.packItem(i);
                  }));
}

// The item as the run listed it, in the remote form.
ListingCheck::Listed listed(const std::u16string& rel, std::int32_t kind, std::uint64_t size, std::uint64_t ticks) {
    _DUVA_SYNC_ITEM i = onServer(rel, kind, size, ticks);
    i.fullPath = kRoot + u"/" + rel;
    return ListingCheck::Listed::of(i);
}

// A place where the run is to make a file: nothing was listed there.
ListingCheck::Listed toMake(const std::u16string& rel) {
    _DUVA_SYNC_ITEM i;
    i.fullPath = kRoot + u"/" + rel;
    return ListingCheck::Listed::of(i);
}

// Answers a handshake and the folder's lock, then the listing with `items`.
void greetAndList(int fd, const std::vector<_DUVA_SYNC_ITEM>& items) {
    ASSERT_EQ(nettest::readPacket(fd).type, PKG_HANDSHAKE_REQUEST);
    nettest::writeAll(fd, packet(PKG_HANDSHAKE_REPLY, {1}));
    ASSERT_EQ(nettest::readPacket(fd).type, PKG_LOCK_SHARE_FOLDER_REQUEST);
    nettest::writeAll(fd, packet(PKG_LOCK_SHARE_FOLDER_REPLY, {}));
    ASSERT_EQ(nettest::readPacket(fd).type, PKG_ITEM_LIST_REQUEST);
    nettest::writeAll(fd, listReply(items));
}

class ListingCheckTest : public nettest::ManagerFixture {
protected:
    ListingCheck check{mgr};

    void SetUp() override {
        nettest::ManagerFixture::SetUp();
        ASSERT_EQ(mgr.connectToServer(u"127.0.0.1", server.port(), 1), S_OK);
    }
    void handshakeAndLock() {
        std::int32_t accepted = 0;
        ASSERT_EQ(mgr.handshakeToServer(accepted), S_OK);
        ASSERT_EQ(mgr.lockShareFolder(u"/srv/share", WIRE_DATA_FILES), S_OK);
    }
    void list() {
        SyncItemList items;
        auto held = mgr.hold();
        ASSERT_EQ(mgr.getItemList(u"/srv/share", items, WIRE_DATA_FILES), S_OK);
        check.listed(kRoot);
    }
};

const HRESULT kChanged = hresultFromWin32(platform::fs::kErrorSourceChanged);

} // namespace

TEST_F(ListingCheckTest, OnANewConnectionEachItemIsComparedWithOneFreshListing) {
    const std::vector<_DUVA_SYNC_ITEM> before = {
        onServer(u"same.txt", 0, 10, kTicks),         onServer(u"bigger.txt", 0, 10, kTicks),
        onServer(u"newer.txt", 0, 10, kTicks),        onServer(u"gone.txt", 0, 10, kTicks),
        onServer(u"now-a-folder", 0, 10, kTicks),     onServer(u"dir", 1, 0, kTicks),
        onServer(u"dir/in.txt", 0, 3, kTicks),        onServer(u"gone-dir", 1, 0, kTicks),
    };
    const std::vector<_DUVA_SYNC_ITEM> after = {
        onServer(u"same.txt", 0, 10, kTicks),           onServer(u"bigger.txt", 0, 11, kTicks),
        onServer(u"newer.txt", 0, 10, kTicks + 1),      onServer(u"now-a-folder", 1, 0, kTicks),
        onServer(u"dir", 1, 0, kTicks + 5),             onServer(u"dir/in.txt", 0, 3, kTicks),
        onServer(u"dir/made.txt", 0, 1, kTicks),        onServer(u"made-by-another.txt", 0, 4, kTicks),
        onServer(u"ours.txt", 0, 7, kTicks + 9),        onServer(u"ours-resized.txt", 0, 8, kTicks),
    };
    int afterwards = 0;
    server.serve([&](int fd) {
        greetAndList(fd, before);
        // The connection ends under the next request, unanswered.
        EXPECT_EQ(nettest::readPacket(fd).type, PKG_DELETE_ITEM_REQUEST);
    });
    handshakeAndLock();
    list();
    // On the connection the listing was taken on nothing is asked, whatever changed.
    EXPECT_EQ(check.check(listed(u"gone.txt", 0, 10, kTicks)), S_OK);
    EXPECT_EQ(check.check(toMake(u"made-by-another.txt")), S_OK);
    _DUVA_SYNC_ITEM probe = onServer(u"x.txt", 0, 0, kTicks);
    EXPECT_TRUE(FAILED(mgr.deleteItem(probe, WIRE_DATA_FILES)));
    server.join();

    server.serve([&](int fd) {
        greetAndList(fd, after);
        // Nothing more: one listing serves every check on this connection.
        while (nettest::readPacket(fd, 2000).ok) ++afterwards;
    });
    check.mayHavePut(kRoot + u"/ours.txt", 7);
    check.mayHavePut(kRoot + u"/ours-resized.txt", 7);
    struct Case {
        const char* what;
        ListingCheck::Listed item;
        HRESULT result;
    };
    const Case cases[] = {
        {"a file as listed", listed(u"same.txt", 0, 10, kTicks), S_OK},
        {"a file grown", listed(u"bigger.txt", 0, 10, kTicks), kChanged},
        {"a file written at another time", listed(u"newer.txt", 0, 10, kTicks), kChanged},
        {"a file gone", listed(u"gone.txt", 0, 10, kTicks), kChanged},
        {"a file become a folder", listed(u"now-a-folder", 0, 10, kTicks), kChanged},
        {"a folder whose time changed", listed(u"dir", 1, 0, kTicks), S_OK},
        {"a file in a folder as listed", listed(u"dir/in.txt", 0, 3, kTicks), S_OK},
        {"a folder gone", listed(u"gone-dir", 1, 0, kTicks), kChanged},
        {"a file to make, missing", toMake(u"new.txt"), S_OK},
        {"a file to make in a folder, missing", toMake(u"dir/new.txt"), S_OK},
        {"a file to make that another made", toMake(u"made-by-another.txt"), kChanged},
        {"one in a folder that another made", toMake(u"dir/made.txt"), kChanged},
        {"a file to make that this run may have put", toMake(u"ours.txt"), S_OK},
        {"a file this run may have put, at another size", toMake(u"ours-resized.txt"), kChanged},
        {"a place where a folder is now", toMake(u"now-a-folder"), kChanged},
    };
    for (const Case& c : cases) EXPECT_EQ(check.check(c.item), c.result) << c.what;
    // Outside the listed folder, or on another server, nothing is compared.
    _DUVA_SYNC_ITEM outside = onServer(u"x.txt", 0, 1, kTicks);
    outside.fullPath = u"\\\\pc\\/srv/other/x.txt";
    EXPECT_EQ(check.check(ListingCheck::Listed::of(outside)), S_OK);
    outside.fullPath = u"\\\\pc2\\/srv/share/gone.txt";
    EXPECT_EQ(check.check(ListingCheck::Listed::of(outside)), S_OK);
    mgr.disconnect();
    server.join();
    EXPECT_EQ(afterwards, 0);
}

TEST_F(ListingCheckTest, AConnectionThatCannotBeMadeAgainFailsTheCheckWithItsCause) {
    server.serve([&](int fd) {
        greetAndList(fd, {onServer(u"a.txt", 0, 1, kTicks)});
        nettest::readPacket(fd);
    });
    handshakeAndLock();
    list();
    EXPECT_TRUE(FAILED(mgr.deleteItem(onServer(u"x.txt", 0, 0, kTicks), WIRE_DATA_FILES)));
    server.join();
    // The server refuses the client now: nothing is compared, nothing acted on.
    server.serve([&](int fd) {
        nettest::readPacket(fd);
        nettest::writeAll(fd, packet(PKG_HANDSHAKE_REPLY, {0}));
    });
    const HRESULT hr = check.check(listed(u"a.txt", 0, 1, kTicks));
    server.join();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(hr, mgr.lostCause());
}

// A folder whose items come from a listing taken before this connection (a preview's) is listed
// afresh on the connection it is checked on, once, and again on the next one.
TEST_F(ListingCheckTest, AFolderListedBeforeIsListedAfreshOnTheFirstConnectionToo) {
    int afterwards = 0;
    server.serve([&](int fd) {
        greetAndList(fd, {onServer(u"same.txt", 0, 10, kTicks), onServer(u"written.txt", 0, 12, kTicks + 1),
                          onServer(u"made-by-another.txt", 0, 4, kTicks)});
        // One listing serves every check on this connection; the probe below ends it.
        for (auto p = nettest::readPacket(fd, 2000); p.ok && p.type != PKG_DELETE_ITEM_REQUEST;
             p = nettest::readPacket(fd, 2000))
            ++afterwards;
    });
    handshakeAndLock();
    check.listedBefore(kRoot);
    EXPECT_EQ(check.check(listed(u"same.txt", 0, 10, kTicks)), S_OK);
    EXPECT_EQ(check.check(listed(u"written.txt", 0, 10, kTicks)), kChanged);
    EXPECT_EQ(check.check(listed(u"gone.txt", 0, 10, kTicks)), kChanged);
    EXPECT_EQ(check.check(toMake(u"new.txt")), S_OK);
    EXPECT_EQ(check.check(toMake(u"made-by-another.txt")), kChanged);
    EXPECT_TRUE(FAILED(mgr.deleteItem(onServer(u"x.txt", 0, 0, kTicks), WIRE_DATA_FILES)));
    server.join();
    EXPECT_EQ(afterwards, 0);

    server.serve([&](int fd) {
        greetAndList(fd, {onServer(u"same.txt", 0, 11, kTicks)});
        nettest::readPacket(fd, 2000);
    });
    EXPECT_EQ(check.check(listed(u"same.txt", 0, 10, kTicks)), kChanged);
    mgr.disconnect();
    server.join();
}
