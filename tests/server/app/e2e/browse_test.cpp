// A second connection of the same client browses the server while a task's large upload is
// under way on the first: both are served, and the upload still ends well.
#include "server/app/e2e/EndToEnd.h"

using namespace e2e;
using namespace synctest;

namespace {

class Browse : public EndToEnd {};

// Keeps the order of the list, so the vector comparisons below check the order of the entries as
// well as their names.
std::vector<std::string> namesOf(const FolderItemList& folders) {
    std::vector<std::string> names;
    for (const _DUVA_FOLDER_ITEM& f : folders) names.push_back(u8(f.name));
    return names;
}

} // namespace

TEST_F(Browse, SharesFoldersAndStoresWhileALargeFileIsSynced) {
    const std::string f1 = dir("one"), f2 = share + "/two";
    // 256 MiB keeps the upload running while the browser connects and asks three questions; a file
    // sent too quickly would fail the overlap check below.
    writeLargeFile(f1 + "/big.bin", 256, 1, kNew);
    testenv::makeDirs(f2);
    testenv::makeDirs(share + "/docs/inner");
    installServerMail("Server");
    _DUVA_SERVER_CONFIG config = serverConfig();
    config.shareMail = 1;
    startServer(config);

    journal.clear();
    // Started directly because sync() would pump until the run had finished, leaving nothing to
    // overlap with.
    ASSERT_EQ(manager().startSync({remoteTask(1, "big", f1, f2, SYNC_DIRECTION_1_TO_2)}, 0), S_OK);
    ASSERT_TRUE(waitForTempFile(f2, 60000)) << "the upload never started";

    CConnectionManager browser;
    ASSERT_EQ(browser.connectToServer(u"127.0.0.1", port, 1), S_OK);
    std::int32_t accepted = 0;
    ASSERT_EQ(browser.handshakeToServer(accepted), S_OK);
    EXPECT_EQ(accepted, 1);
    FolderItemList shares, folders, stores;
    // An empty path asks for the shares themselves; a path, as in the next call, asks for the
    // folders inside it.
    ASSERT_EQ(browser.getSubFolders(WIRE_DATA_FILES, u"", shares), S_OK);
    ASSERT_EQ(browser.getSubFolders(WIRE_DATA_FILES, u16(share + "/docs"), folders), S_OK);
    ASSERT_EQ(browser.getSubFolders(WIRE_DATA_MAIL, u"", stores), S_OK);
    // All of it while the upload was still being written.
    const bool overlapped = !tempFilesIn(f2).empty();
    browser.disconnect();

    EXPECT_EQ(namesOf(shares), std::vector<std::string>{share});
    // Must stop the test here on an empty list, since front() on the next line needs an element.
    ASSERT_EQ(shares.size(), 1u);
    // A share is named by its full server path, its children by bare names: "docs" and "two", with
    // "inner" one level deeper.
    EXPECT_EQ(namesOf(shares.front().children), (std::vector<std::string>{"docs", "two"}));
    EXPECT_EQ(namesOf(folders), std::vector<std::string>{"inner"});
    EXPECT_EQ(namesOf(stores), std::vector<std::string>{"Server"});
    EXPECT_TRUE(overlapped) << "the upload ended before the browsing did";

    // The journal was cleared before the start, so this finish message can only belong to the
    // upload.
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    EXPECT_EQ(journal.of("main").back().wParam, 1u) << taskLog(1);
    EXPECT_TRUE(sameBytes(f1 + "/big.bin", f2 + "/big.bin"));
    EXPECT_TRUE(tempFilesIn(f2).empty());
}
