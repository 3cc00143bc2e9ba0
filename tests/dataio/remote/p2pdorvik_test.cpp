// The remote file access through a real connection manager against a scripted server: what it
// asks the server, what it makes of the answers, and the local side of its copies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/ResultCodes.h"
#include "dataio/remote/P2PDorvik.h"
#include "dataio/remote/RemoteRoute.h"
#include "net/NetFixture.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileInfo.h"
#include "platform/fs/FileTime.h"
#include "platform/fs/LibcHooks.h"
#include "platform/text/Utf.h"

namespace {

using nettest::le32;
using nettest::packet;
using nettest::payloadOf;
using nettest::str;

// Temp folder paths and test names are UTF-8 std::string, while item paths are UTF-16, so paths
// cross over here.
std::u16string u16(const std::string& s) { return platform::fromUtf8(s); }

// The name is what follows the last slash of `rel`: "a/b.txt" gives "b.txt". Without a slash rfind
// returns npos, npos + 1 wraps to 0, and the whole of `rel` is the name. Kind, size, time and
// attributes keep their defaults, so a test sets them itself where they matter.
_DUVA_SYNC_ITEM file(const std::u16string& full, const std::u16string& rel) {
    _DUVA_SYNC_ITEM i;
    i.fullPath = full;
    i.relativePath = rel;
    i.name = rel.substr(rel.rfind(u'/') + 1);
    return i;
}

// Tests on this fixture script the server first, then connect, act through `p2p`, and call
// server.join() before they read what the script captured by reference. The script runs beside the
// test, so reading those variables before the join would be a race.
class P2PDorvik : public nettest::ManagerFixture {
protected:
    testenv::TempDir dir;
    // Holds a pointer to the base fixture's manager, which outlives it because base members are
    // destroyed last.
    CP2PDorvik p2p{&mgr};

    // The folder a run would have given it; its local ends act below it.
    void SetUp() override { ASSERT_EQ(p2p.setWorkFolders({u16(dir.path()), u"\\\\pc\\/srv/share"}), S_OK); }

    std::u16string local(const std::string& rel) const { return u16(dir / rel); }
};

// The request must carry the path without its host part, and the paths in the answer must come
// back with the host part put in front again.
TEST_F(P2PDorvik, ListingOfARemoteFolderIsPrefixedWithTheHost) {
    _DUVA_SYNC_ITEM folder = file(u"/srv/share/a", u"a");
    folder.kind = 1;
    // The server sends one flat list of three items. The client nests them by relative path, so
    // "a/b.txt" and "a/c.txt" end up as children of "a" and only one item stays at the top.
    const auto reply = payloadOf([&](CDataPacker& p) {
        p.packItem(folder);
        p.packItem(file(u"/srv/share/a/b.txt", u"a/b.txt"));
        p.packItem(file(u"/srv/share/a/c.txt", u"a/c.txt"));
    });
    std::vector<std::uint8_t> request;
    server.serve([&](int fd) {
        request = nettest::readPacket(fd).bytes;
        nettest::writeAll(fd, packet(PKG_ITEM_LIST_REPLY, reply));
    });
    connect();
    SyncItemList items;
    ASSERT_EQ(p2p.getItemList(u"\\\\pc\\/srv/share", items), S_OK);
    server.join();
    // The whole packet is compared, so its type and framing are checked along with the path.
    EXPECT_EQ(request, packet(PKG_ITEM_LIST_REQUEST, str(u"/srv/share")));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().fullPath, u"\\\\pc\\/srv/share/a");
    EXPECT_EQ(items.front().relativePath, u"a");
    ASSERT_EQ(items.front().children.size(), 2u);
    const _DUVA_SYNC_ITEM& b = items.front().children.front();
    const _DUVA_SYNC_ITEM& c = items.front().children.back();
    EXPECT_EQ(b.fullPath, u"\\\\pc\\/srv/share/a/b.txt");
    EXPECT_EQ(b.relativePath, u"a/b.txt");
    EXPECT_EQ(c.fullPath, u"\\\\pc\\/srv/share/a/c.txt");
    // The prefixed paths of a folder's items still share one folder part, and their names.
    EXPECT_TRUE(b.fullPath.folderPart().sharesWith(c.fullPath.folderPart()));
    // An item's name is the last part of its full path, so adding the prefix must not leave the
    // two with separate copies of the text.
    EXPECT_TRUE(b.name.sharesWith(b.fullPath.ownPart()));
}

TEST_F(P2PDorvik, AFolderHereAndOneOnTheServerAreListedSideBySide) {
    // The local listing stops at its file "wait" until the server has been asked for its list:
    // one after the other, it would wait in vain.
    testenv::writeText(dir / "here.txt", "h");
    testenv::writeText(dir / "wait", "w");
    const auto reply = payloadOf([&](CDataPacker& p) { p.packItem(file(u"/srv/share/there.txt", u"there.txt")); });
    // Guards `asked`, which the server script sets and the directory hook waits for.
    std::mutex m;
    std::condition_variable cv;
    bool asked = false, waitedInVain = false;
    server.serve([&](int fd) {
        nettest::readPacket(fd);
        {
            std::lock_guard<std::mutex> hold(m);
            asked = true;
        }
        cv.notify_all();
        nettest::writeAll(fd, packet(PKG_ITEM_LIST_REPLY, reply));
    });
    connect();
    libchooks::Scope hooks;
    // Called with the name of each entry read from the local folder; names other than "wait" pass
    // straight through.
    libchooks::onReaddir = [&](const char* name) {
        if (std::string(name) != "wait") return;
        std::unique_lock<std::mutex> hold(m);
        // wait_for with a predicate returns the predicate's value, so it is false only if five
        // seconds pass with nothing asked. The predicate also covers a request that came before
        // the wait began, when the notification would otherwise be missed. The time limit turns a
        // one-after-the-other listing into a failed check instead of a hang.
        waitedInVain = !cv.wait_for(hold, std::chrono::seconds(5), [&] { return asked; });
    };
    SyncItemList here, there;
    // Starts as a failure so that S_OK below can only have come from the call.
    HRESULT second = E_FAIL;
    ASSERT_EQ(p2p.getItemLists(u16(dir.path()), here, u"\\\\pc\\/srv/share", there, second), S_OK);
    libchooks::onReaddir = nullptr;
    server.join();
    EXPECT_FALSE(waitedInVain);
    EXPECT_EQ(second, S_OK);
    // Both "here.txt" and "wait" are listed: the stop delays the listing but drops nothing.
    EXPECT_EQ(here.size(), 2u);
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(there.front().fullPath, u"\\\\pc\\/srv/share/there.txt");
}

TEST_F(P2PDorvik, AServerThatNamesPlacesOutsideTheFolderGetsNoListAtAll) {
    // A sync would join these relative paths to Folder 1: none of them may come through.
    const std::vector<std::pair<std::u16string, std::u16string>> hostile = {
        {u"../x", u"x"}, {u"/etc/x", u"x"}, {u"a//b", u"b"}, {u".", u"."}, {u"a/b", u"a/b"}, {u"x", u"../x"}};
    for (const auto& [rel, name] : hostile) {
        // An acceptable item goes ahead of the bad one, to show that one bad item discards the
        // whole list and not just itself.
        _DUVA_SYNC_ITEM good = file(u"/srv/share/a", u"a");
        good.kind = 1;
        _DUVA_SYNC_ITEM bad = file(u"/srv/share/x", rel);
        bad.name = name;
        server.serve([&](int fd) {
            nettest::readPacket(fd);
            nettest::writeAll(fd, packet(PKG_ITEM_LIST_REPLY, payloadOf([&](CDataPacker& p) {
                                             p.packItem(good);
                                             p.packItem(bad);
                                         })));
        });
        connect();
        SyncItemList items;
        EXPECT_EQ(p2p.getItemList(u"\\\\pc\\/srv/share", items), E_INVALIDARG);
        server.join();
        // The good item must not be left behind in the output when the call fails.
        EXPECT_TRUE(items.empty());
    }
}

TEST_F(P2PDorvik, TheServerItselfListsItsSharedFoldersAFolderItsSubFolders) {
    std::vector<std::uint8_t> first, second;
    // The two replies are of different types and are sent in a fixed order, so the calls below
    // must keep that order.
    server.serve([&](int fd) {
        first = nettest::readPacket(fd).bytes;
        nettest::writeAll(fd, packet(PKG_SHARE_FOLDERS_REPLY, {}));
        second = nettest::readPacket(fd).bytes;
        nettest::writeAll(fd, packet(PKG_FOLDERS_REPLY, {}));
    });
    connect();
    FolderItemList folders;
    EXPECT_EQ(p2p.getSubFolders(u"\\\\pc\\", folders), S_OK);
    EXPECT_EQ(p2p.getSubFolders(u"\\\\pc\\/srv/share", folders), S_OK);
    server.join();
    EXPECT_EQ(first, packet(PKG_SHARE_FOLDERS_REQUEST, str(u"")));
    EXPECT_EQ(second, packet(PKG_FOLDERS_REQUEST, str(u"/srv/share")));
}

// Only the last dot of the last path part counts, so "x.tar.gz" with 4 becomes "x.tar (4).gz". A
// dot in a folder name ("/d.e/notes") or at the start of the file name (".bashrc") begins no
// extension, and the number then goes at the end.
TEST(RemoteRoute, NumberedNamesGoBeforeTheExtension) {
    struct Row {
        const char16_t* target;
        unsigned n;
        const char16_t* expected;
    } rows[] = {
        {u"/d/report.txt", 3, u"/d/report (3).txt"}, {u"/d/README", 2, u"/d/README (2)"},
        {u"/d/a", 2, u"/d/a (2)"},                   {u"/d/page.html", 2, u"/d/page (2).html"},
        {u"/d/.bashrc", 2, u"/d/.bashrc (2)"},       {u"/d/x.tar.gz", 4, u"/d/x.tar (4).gz"},
        {u"/d.e/notes", 2, u"/d.e/notes (2)"},
    };
    for (const Row& r : rows) EXPECT_EQ(remote_route::numberedName(r.target, r.n), r.expected);
}

// Serves `gets` downloads of `body`, each into whatever path the client chose.
void serveDownloads(nettest::ScriptedServer& server, int gets, std::vector<std::uint8_t> body) {
    // `body` is captured by value because the script goes on running after this function has
    // returned.
    server.serve([gets, body](int fd) {
        for (int i = 0; i < gets; ++i) {
            nettest::readPacket(fd);
            nettest::writeAll(fd, le32(0));
            // Only the first of the five size bytes is filled, so a body must be shorter than 256
            // bytes; three bytes give {3, 0, 0, 0, 0}.
            std::vector<std::uint8_t> size = {static_cast<std::uint8_t>(body.size()), 0, 0, 0, 0};
            nettest::writeAll(fd, size);
            nettest::writeAll(fd, body);
            // The client's four-byte answer has to be consumed here, or the next round would read
            // it as the start of the next request.
            nettest::readBytes(fd, 4);
        }
    });
}

TEST_F(P2PDorvik, CopyRenameDownloadsTakeTheFirstFreeNumberedName) {
    // With "report.txt" and "report (2).txt" both taken, the first free name is "report (3).txt".
    // "README" and "a" have only the plain name taken, so they get 2, the number counting starts
    // from.
    testenv::writeText(dir / "report.txt", "1");
    testenv::writeText(dir / "report (2).txt", "2");
    testenv::writeText(dir / "README", "r");
    testenv::writeText(dir / "a", "a");
    serveDownloads(server, 3, {'n', 'e', 'w'});
    connect();
    for (const char* name : {"report.txt", "README", "a"}) {
        _DUVA_SYNC_ITEM source = file(u"\\\\pc\\/srv/share/" + u16(name), u16(name));
        _DUVA_SYNC_ITEM target = file(local(name), u16(name));
        // The last argument of 1 asks to keep both files; the other copies in these tests pass 0
        // and use the target's own name.
        EXPECT_EQ(p2p.copyItem(source, target, 1), S_OK) << name;
    }
    server.join();
    EXPECT_EQ(testenv::readText(dir / "report (3).txt"), "new");
    EXPECT_EQ(testenv::readText(dir / "README (2)"), "new");
    EXPECT_EQ(testenv::readText(dir / "a (2)"), "new");
    EXPECT_EQ(testenv::readText(dir / "report.txt"), "1");
}

// Both ways a file is never under its name without its source's time: a download has it
// before its rename, an upload's stamp goes with its body, before the server's "done".
TEST_F(P2PDorvik, TimeAndAttributesGoBothWays) {
    const KVFILETIME when = KVFILETIME::fromTicks(0x01D5000000000000ull);
    libchooks::Scope hooks;
    // Stays 0 if no rename to "f.txt" is seen, which fails the comparison below.
    std::uint64_t timeAtRename = 0;
    // Reads the file's time right after the rename, relative to the destination folder's
    // descriptor. Looking only at the end of the copy could not tell a time set before the rename
    // from one set after it.
    libchooks::afterRename = [&](int, const char*, int toDir, const char* to) {
        struct stat st{};
        if (std::string(to) == "f.txt" && ::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
            timeAtRename =
                platform::fs::ticksFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    };
    serveDownloads(server, 1, {'x'});
    connect();
    _DUVA_SYNC_ITEM source = file(u"\\\\pc\\/srv/share/f.txt", u"f.txt");
    source.time = when;
    // A read-only source also checks that the attribute does not get in the way of setting the
    // time or the rename.
    source.attributes = FILE_ATTRIBUTE_READONLY;
    _DUVA_SYNC_ITEM target = file(local("f.txt"), u"f.txt");
    ASSERT_EQ(p2p.copyItem(source, target, 0), S_OK);
    server.join();
    platform::fs::FileInfo info;
    ASSERT_EQ(platform::fs::getInfo(local("f.txt"), info), S_OK);
    EXPECT_EQ(info.lastWriteTime, when.ticks());
    EXPECT_EQ(timeAtRename, when.ticks());
    std::uint32_t attributes = 0;
    ASSERT_EQ(platform::fs::getAttributes(local("f.txt"), attributes), S_OK);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);

    // An upload asks the server to stamp the new file with the source's time and attributes,
    // not with those of the target it replaces.
    testenv::writeText(dir / "up.txt", "up");
    _DUVA_SYNC_ITEM up = file(local("up.txt"), u"up.txt");
    up.time = when;
    up.attributes = FILE_ATTRIBUTE_READONLY;
    _DUVA_SYNC_ITEM remote = file(u"\\\\pc\\/srv/share/up.txt", u"up.txt");
    // The target's old time and attributes differ from the source's, so the stamp shows which of
    // the two was used.
    remote.time = KVFILETIME::fromTicks(0x01C0000000000000ull);
    remote.attributes = FILE_ATTRIBUTE_HIDDEN;
    std::vector<std::uint8_t> stamp;
    bool stampBeforeDone = false;
    // The script follows the upload step by step: the request, five size bytes, then the two bytes
    // of "up". Reading a different count would put every later read out of step.
    server.serve([&](int fd) {
        nettest::readPacket(fd);
        nettest::writeAll(fd, le32(0));
        nettest::readBytes(fd, 5);
        nettest::writeAll(fd, le32(0));
        nettest::readBytes(fd, 2);
        pollfd next{fd, POLLIN, 0};
        // The stamp must already be readable while the server still holds back its final answer. A
        // client that waited for that answer first would make poll time out after two seconds and
        // return 0, so the test fails instead of blocking.
        stampBeforeDone = ::poll(&next, 1, 2000) == 1;
        nettest::writeAll(fd, le32(5));
        stamp = nettest::readPacket(fd).bytes;
        nettest::writeAll(fd, packet(PKG_SET_FILE_WRITE_TIME_REPLY, {}));
    });
    connect();
    ASSERT_EQ(p2p.copyItem(up, remote, 0), S_OK);
    server.join();
    // The expected stamp is the target item with its path in the server's form, and only its time
    // and attributes taken from the source.
    _DUVA_SYNC_ITEM onServer = remote;
    onServer.fullPath = u"/srv/share/up.txt";
    onServer.time = when;
    onServer.attributes = FILE_ATTRIBUTE_READONLY;
    EXPECT_EQ(stamp, packet(PKG_SET_FILE_WRITE_TIME_REQUEST, payloadOf([&](CDataPacker& p) { p.packItem(onServer); })));
    EXPECT_TRUE(stampBeforeDone);
}

TEST_F(P2PDorvik, ADownloadOfAnotherSizeThanListedIsLoggedAndKept) {
    const std::string log = home.home() + "/debug.log";
    testenv::ScopedEnv sink{{{"DUVA_DEBUGGER_OUTPUT", log}}};
    serveDownloads(server, 2, {'a', 'b', 'c'});
    connect();
    // The server sends three bytes both times. Listed with 3 the download is silent; listed with 5
    // it must be logged, yet still succeed and be kept.
    for (std::uint64_t listed : {3u, 5u}) {
        const std::string name = "f" + std::to_string(listed) + ".txt";
        _DUVA_SYNC_ITEM source = file(u"\\\\pc\\/srv/share/f.txt", u"f.txt");
        source.size = listed;
        _DUVA_SYNC_ITEM target = file(local(name), u16(name));
        EXPECT_EQ(p2p.copyItem(source, target, 0), S_OK) << listed;
        EXPECT_EQ(testenv::readText(dir / name), "abc");
    }
    server.join();
    // A log that was never created reads as empty text, so the check below fails with its own
    // message.
    const std::string text = testenv::exists(log) ? testenv::readText(log) : std::string();
    EXPECT_NE(text.find("f5.txt arrived with 3 bytes, listed with 5"), std::string::npos) << text;
    EXPECT_EQ(text.find("f3.txt arrived"), std::string::npos) << text;
}

TEST_F(P2PDorvik, TransfersActOnlyBelowTheRunsFoldersAndNeverThroughALink) {
    // The run's folder holds "sub", a link to a folder outside it; the server's path form
    // never becomes a folder of the run either.
    const std::string run = dir / "run", outside = dir / "outside";
    testenv::makeDirs(run);
    testenv::makeDirs(outside);
    testenv::writeText(outside + "/y.txt", "not to be sent");
    ASSERT_EQ(::symlink(outside.c_str(), (run + "/sub").c_str()), 0);
    ASSERT_EQ(p2p.setWorkFolders({u16(run), u"\\\\pc\\/srv/share"}), S_OK);
    // Starts true so that only the script's read, ending after a second with no packet, can make
    // it false.
    bool sent = true;
    server.serve([&](int fd) { sent = nettest::readPacket(fd, 1000).ok; });
    connect();
    const _DUVA_SYNC_ITEM onServer = file(u"\\\\pc\\/srv/share/x.txt", u"x.txt");
    // Three targets are refused: one in another folder, one reached through the link, and one in
    // the parent of the run's folder. The last lies inside the fixture's folder, which shows that
    // the second setWorkFolders call replaced the first.
    for (const std::string& where : {outside + "/x.txt", run + "/sub/x.txt", dir / "x.txt"}) {
        _DUVA_SYNC_ITEM target = file(u16(where), u"x.txt");
        EXPECT_EQ(p2p.copyItem(onServer, target, 0), E_ACCESSDENIED) << where;
        EXPECT_FALSE(testenv::exists(where)) << where;
    }
    // The same rule holds for the source of an upload: "y.txt" exists behind the link but must not
    // be read and sent.
    const _DUVA_SYNC_ITEM up = file(u16(run + "/sub/y.txt"), u"sub/y.txt");
    _DUVA_SYNC_ITEM there = file(u"\\\\pc\\/srv/share/y.txt", u"y.txt");
    EXPECT_EQ(p2p.copyItem(up, there, 0), E_ACCESSDENIED);
    // Refused before anything was asked: the connection serves on.
    EXPECT_TRUE(mgr.isConnected());
    server.join();
    EXPECT_FALSE(sent);
    // Also catches a partial or temporary file left behind the link, which the checks by name
    // would miss.
    EXPECT_TRUE(testenv::namesIn(outside) == std::vector<std::string>{"y.txt"});
}

TEST_F(P2PDorvik, CopiesBetweenTwoServersSendNothing) {
    bool sent = true;
    server.serve([&](int fd) { sent = nettest::readPacket(fd, 500).ok; });
    connect();
    // Both ends are in the server's path form, so there is no local end to send from or receive
    // into, and the copy fails before any request.
    _DUVA_SYNC_ITEM a = file(u"\\\\pc1\\/x", u"x"), b = file(u"\\\\pc2\\/y", u"y");
    EXPECT_EQ(p2p.copyItem(a, b, 0), E_FAIL);
    server.join();
    EXPECT_FALSE(sent);
}

TEST_F(P2PDorvik, BackupOfARemoteItemIsSavedOnItsServerBelowComputerUserAndPoint) {
    std::vector<std::uint8_t> request;
    server.serve([&](int fd) {
        request = nettest::readPacket(fd).bytes;
        nettest::writeAll(fd, packet(PKG_BACKUP_ITEM_REPLY, payloadOf([](CDataPacker& p) {
                                         p.packBackupReply({4, u"/srv/rp/PC1/ann/P/a.txt"});
                                     })));
    });
    connect();
    _DUVA_SYNC_ITEM item = file(u"\\\\pc\\/srv/share/a.txt", u"a.txt");
    _DUVA_BACKUP_INFO info;
    ASSERT_EQ(p2p.backupItem(item, u"P", info, 0), S_OK);
    server.join();
    // The item goes out with its path in the server's form, followed by the place for the backup:
    // computer, user and the point "P" passed to backupItem.
    _DUVA_SYNC_ITEM onServer = item;
    onServer.fullPath = u"/srv/share/a.txt";
    EXPECT_EQ(request, packet(PKG_BACKUP_ITEM_REQUEST, payloadOf([&](CDataPacker& p) {
                                  p.packItem(onServer);
                                  p.packString(u"PC1/ann/P");
                              })));
    // The saved path comes back in the server's form and gets the host part again, so it can be
    // used like any other remote path.
    EXPECT_EQ(info.savedPath, u"\\\\pc\\/srv/rp/PC1/ann/P/a.txt");
    EXPECT_EQ(info.size, 4u);
}

TEST_F(P2PDorvik, FolderChecksLocksAndDeletesGoToTheServerWithItsPath) {
    std::vector<nettest::RawPacket> seen;
    server.serve([&](int fd) {
        // One reply for each request, in the order of the calls below. The folder check and the
        // lock are answered with the same reply type, so only their position tells them apart.
        for (std::uint8_t reply : {PKG_LOCK_SHARE_FOLDER_REPLY, PKG_LOCK_SHARE_FOLDER_REPLY, PKG_UNLOCK_SHARE_FOLDER_REPLY,
                                   PKG_DELETE_ITEM_REPLY, PKG_CREATE_FOLDER_REPLY, PKG_DELETE_FOLDER_REPLY}) {
            seen.push_back(nettest::readPacket(fd));
            // The packet is stored before the reply is built, so a size of 1 means the first
            // request. Its reply alone carries a value, the 1 that `exists` must receive.
            nettest::writeAll(fd, packet(reply, reply == PKG_LOCK_SHARE_FOLDER_REPLY && seen.size() == 1 ? le32(1)
                                                                                                         : std::vector<std::uint8_t>{}));
        }
    });
    connect();
    std::int32_t exists = 0;
    EXPECT_EQ(p2p.checkFolderExist(u"\\\\pc\\/srv/share", exists), S_OK);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(p2p.lockShareFolder(u"\\\\pc\\/srv/share"), S_OK);
    EXPECT_EQ(p2p.unlockShareFolder(u"\\\\pc\\/srv/share"), S_OK);
    _DUVA_SYNC_ITEM gone = file(u"\\\\pc\\/srv/share/old.txt", u"old.txt");
    EXPECT_EQ(p2p.deleteItem(gone), S_OK);
    _DUVA_SYNC_ITEM folder = file(u"\\\\pc\\/srv/share/new", u"new");
    folder.kind = 1;
    EXPECT_EQ(p2p.createFolder(folder), S_OK);
    EXPECT_EQ(p2p.deleteFolder(folder), S_OK);
    // Local paths never reach the server; a lock of one is nothing to do.
    EXPECT_EQ(p2p.lockShareFolder(local("x")), S_OK);
    server.join();
    ASSERT_EQ(seen.size(), 6u);
    const std::uint8_t types[] = {PKG_CHECK_FOLDER_EXIST_REQUEST, PKG_LOCK_SHARE_FOLDER_REQUEST,
                                  PKG_UNLOCK_SHARE_FOLDER_REQUEST, PKG_DELETE_ITEM_REQUEST, PKG_CREATE_FOLDER_REQUEST,
                                  PKG_DELETE_FOLDER_REQUEST};
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].type, types[i]) << i;
    EXPECT_EQ(seen[0].payload, str(u"/srv/share"));
    _DUVA_SYNC_ITEM goneOnServer = gone;
    goneOnServer.fullPath = u"/srv/share/old.txt";
    // A delete sends the whole item, not just its path, with the host part removed.
    EXPECT_EQ(seen[3].payload, payloadOf([&](CDataPacker& p) { p.packItem(goneOnServer); }));
}

TEST_F(P2PDorvik, CancelEnumClosesTheConnectionButLetsALocalListingRun) {
    for (int i = 0; i < 5; ++i) testenv::writeText(dir / ("f" + std::to_string(i)), "x");
    libchooks::Scope hooks;
    // Both flags are shared by the test and the listing thread without a lock, hence atomic.
    std::atomic<bool> listing{false}, cancelled{false};
    // Holds the local listing at its first entry until the cancel is over, so the cancel surely
    // falls in the middle of it.
    libchooks::onReaddir = [&](const char*) {
        listing = true;
        while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // Keeps the server's end open until the client closes its own, for at most five seconds.
    server.serve([](int fd) { nettest::clientClosed(fd, 5000); });
    connect();
    HRESULT hr = E_FAIL;
    SyncItemList items;
    std::thread lister([&] { hr = p2p.getItemList(u16(dir.path()), items); });
    while (!listing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(p2p.cancelEnum(), S_OK);
    EXPECT_FALSE(mgr.isConnected());
    // Must come before the join: the listing thread loops in the hook until this is set, and the
    // join would never return.
    cancelled = true;
    lister.join();
    server.join();
    EXPECT_EQ(hr, S_OK);
    // The listing was neither cut short nor failed by the cancel: all five files are there.
    EXPECT_EQ(items.size(), 5u);
}

TEST(P2PDorvikConstruction, NeedsAConnectionManager) {
    // Stays S_OK if the constructor does not throw, which fails the check below.
    HRESULT thrown = S_OK;
    try {
        // A constructor has no result to return, so it throws the HRESULT itself; a handler for
        // std::exception would not catch it.
        CP2PDorvik p2p(nullptr);
    } catch (HRESULT hr) {
        thrown = hr;
    }
    EXPECT_EQ(thrown, E_POINTER);
}

} // namespace
