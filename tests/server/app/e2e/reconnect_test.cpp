// A run whose connection breaks and is made again, against the real server through a relay
// (CutRelay.h). The relay cuts the connection at the client's first put and holds the new one
// while a second client, straight to the server, takes the folder's lock (free in the gap),
// writes some files, deletes others, makes one the run was about to make, and lets go. The run
// then goes on: every item the second client touched fails with 0x80070020 and stays as that
// client left it, on both PCs; everything else ends as the direction says. Both ways and one
// way (with and without restore points), so writes, deletes, backups and downloads (in their
// turn and received ahead) and rows of puts all come after the new connection.
//
// A previewed sync carries out what its preview listed, on a connection of its own: the same
// cut in its middle fails the same items, and so do changes the second client makes between
// the preview and the previewed sync (the lock is free there too).
//
// And a server restarted in the middle of rows of puts: the run goes on over the new
// connection and every file arrives, with nothing failed.
#include "server/app/e2e/EndToEnd.h"

#include <optional>
#include <set>

#include "common/ResultCodes.h"
#include "platform/error/Win32Error.h"
#include "server/app/e2e/CutRelay.h"
#include "support/RunOutcome.h"

using namespace e2e;
using namespace synctest;
using testenv::failedNames;

namespace {

// When the second client wrote its files.
constexpr std::int64_t kSecond = 1650000000;

// What the second client does to a file in the gap.
enum class Gap { None, Writes, Deletes };

// A file of the table: its text in Folder 1 and in the share (null where it is not), with the
// times of each.
struct File {
    const char* name;
    const char* here;
    std::int64_t hereTime;
    const char* there;
    std::int64_t thereTime;
    Gap gap;
};

constexpr std::int64_t kNewer = kOld + 3600;
constexpr std::int64_t kNewest = kOld + 7200;

// "a-cut.txt" comes first: its put is the first, and the relay cuts it. A folder only on the
// server, with a file, gets another file from the second client.
const File kFiles[] = {
    {"a-cut.txt", "client newer a", kNewer, "server old a", kOld, Gap::None},
    {"b-overwritten.txt", "client newer b", kNewer, "server old b", kOld, Gap::None},
    {"c-written.txt", "client newer c", kNewer, "server old c", kOld, Gap::Writes},
    {"d-deleted.txt", "client newer d", kNewer, "server old d", kOld, Gap::Deletes},
    {"e-created.txt", "new here e", kNewer, nullptr, 0, Gap::None},
    {"f-created-there-too.txt", "new here f", kNewer, nullptr, 0, Gap::Writes},
    {"g-server-only.txt", nullptr, 0, "only there g", kOld, Gap::None},
    {"h-server-only-written.txt", nullptr, 0, "only there h", kOld, Gap::Writes},
    {"i-server-only-deleted.txt", nullptr, 0, "only there i", kOld, Gap::Deletes},
    {"j-server-newer.txt", "client old j", kOld, "server newer j", kNewest, Gap::None},
    {"k-server-newer-written.txt", "client old k", kOld, "server newer k", kNewest, Gap::Writes},
    {"l-server-newer-deleted.txt", "client old l", kOld, "server newer l", kNewest, Gap::Deletes},
    {"m-folder/old.txt", nullptr, 0, "old in the folder", kOld, Gap::None},
    {"m-folder/new.txt", nullptr, 0, nullptr, 0, Gap::Writes},
};

// The run, and when the second client changes the share: while a sync or a previewed sync
// waits for its new connection, or between a preview and its previewed sync.
enum class Run { Sync, PreviewedSync, ChangedAfterPreview };

struct GapCase {
    const char* name;
    std::uint32_t direction;
    bool restorePoints;
    Run run = Run::Sync;
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

std::string secondText(const std::string& name) { return "second PC's " + name; }

// `name` in `want` as it stands in `from`, or not there when it is not.
void keep(Tree& want, const Tree& from, const std::string& name) {
    auto it = from.find(name);
    if (it == from.end())
        want.erase(name);
    else
        want[name] = it->second;
}

// The log's failure line for the item named `name`.
std::string failureLine(const std::string& log, const std::string& name) {
    for (std::size_t at = log.find("[Failed] "); at != std::string::npos; at = log.find("[Failed] ", at + 1)) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        const std::size_t path = line.find(": "), end = line.find(" -");
        if (path == std::string::npos || end == std::string::npos) continue;
        const std::string full = line.substr(path + 2, end - path - 2);
        if (full.size() >= name.size() + 1 && full.compare(full.size() - name.size(), name.size(), name) == 0 &&
            (full[full.size() - name.size() - 1] == '/'))
            return line;
    }
    return {};
}

class Reconnect : public EndToEnd {
protected:
    // The second PC: a client of its own straight to the server (trusted: it has this client's
    // identity). It takes the folder's lock as soon as the server let the cut connection's lock
    // go, writes or deletes each file of the table that says so, and unlocks.
    void secondClientChanges(const std::string& two) {
        CConnectionManager other;
        ASSERT_EQ(other.connectToServer(u"127.0.0.1", port, 1), S_OK);
        std::int32_t accepted = 0;
        ASSERT_EQ(other.handshakeToServer(accepted), S_OK);
        ASSERT_EQ(accepted, 1);
        HRESULT locked = E_NET_LOCKED;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (locked == E_NET_LOCKED && std::chrono::steady_clock::now() < deadline) {
            locked = other.lockShareFolder(u16(two), WIRE_DATA_FILES);
            if (locked == E_NET_LOCKED) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(locked, S_OK) << "the second client never had the folder's lock";
        for (const File& f : kFiles) {
            _DUVA_SYNC_ITEM item;
            item.fullPath = u16(two + "/" + f.name);
            if (f.gap == Gap::Writes) {
                const std::string local = dir("second") + "/" + std::to_string(&f - kFiles);
                writeFile(local, secondText(f.name), kSecond);
                ASSERT_EQ(other.putFile(u"", u16(local), item.fullPath), S_OK) << f.name;
                item.time = KVFILETIME::fromTicks(ticksOf(kSecond));
                item.attributes = FILE_ATTRIBUTE_ARCHIVE;
                ASSERT_EQ(other.setFileLastWriteTime(item), S_OK) << f.name;
            } else if (f.gap == Gap::Deletes) {
                ASSERT_EQ(other.deleteItem(item, WIRE_DATA_FILES), S_OK) << f.name;
            }
        }
        ASSERT_EQ(other.unlockShareFolder(u16(two), WIRE_DATA_FILES), S_OK);
        other.disconnect();
    }
};

class ChangedInTheGap : public Reconnect, public ::testing::WithParamInterface<GapCase> {};

} // namespace

TEST_P(ChangedInTheGap, FailsWhatTheSecondClientTouchedLeavesItAsThatClientLeftItAndDoesTheRest) {
    const GapCase c = GetParam();
    const std::string one = dir("one"), two = share + "/t";
    testenv::makeDirs(one);
    testenv::makeDirs(two);
    for (const File& f : kFiles) {
        if (f.here) writeFile(one + "/" + f.name, f.here, f.hereTime);
        if (f.there) writeFile(two + "/" + f.name, f.there, f.thereTime);
    }
    startServer();
    const Tree oneBefore = treeOf(one), twoBefore = treeOf(two);

    _DUVA_TASK_DATA task = remoteTask(1, "gap", one, two, c.direction);
    task.keepRestorePoints = c.restorePoints ? 1 : 0;
    TestWindow preview{"preview", journal};
    const bool previewed = c.run != Run::Sync, cut = c.run != Run::ChangedAfterPreview;
    if (previewed) {
        // Straight to the server: only the previewed sync goes through the relay.
        ASSERT_EQ(manager().startPreview(&preview, {task}), S_OK);
        pumpUntil([&] { return journal.saw("preview", WM_SYNC_PREVIEW_FINISHED); });
        ASSERT_EQ(manager().taskContexts().size(), 1u) << taskLog(1);
    }
    std::optional<CutRelay> relay;
    if (cut) {
        relay.emplace(port, true);
        ASSERT_EQ(setClientPort(relay->port()), S_OK);
    }
    const auto finished = [&] {
        return previewed ? journal.saw("preview", WM_SYNC_PREVIEWED_SYNC_FINISHED)
                         : journal.saw("main", WM_SYNC_RUN_FINISHED);
    };
    if (!cut) secondClientChanges(two);
    Tree twoInGap = treeOf(two);
    journal.clear();
    ASSERT_EQ(previewed ? manager().startPreviewedSync() : manager().startSync({task}, 0), S_OK);
    if (cut) {
        ASSERT_TRUE(relay->waitForCut(60000)) << "the run sent no put";
        ASSERT_FALSE(finished());
        secondClientChanges(two);
        twoInGap = treeOf(two);
        relay->letGo();
    }
    pumpUntil(finished);
    const std::string log = taskLog(1);

    // The cut item, what the second client touched (a new file in the folder too), and in a
    // one-way run the folder it keeps from going, stay as they were here and as the second
    // client left them there.
    std::set<std::string> failed, leftAlone;
    if (cut) {
        failed.insert("a-cut.txt");
        leftAlone.insert("a-cut.txt");
    }
    for (const File& f : kFiles) {
        if (f.gap == Gap::None) continue;
        leftAlone.insert(f.name);
        if (f.here || f.there) failed.insert(f.name);
    }
    if (c.direction == SYNC_DIRECTION_1_TO_2) {
        leftAlone.insert("m-folder");
        failed.insert("m-folder");
    }
    auto [wantOne, wantTwo] = afterRun(c.direction, oneBefore, twoBefore);
    for (const std::string& name : leftAlone) {
        keep(wantOne, oneBefore, name);
        keep(wantTwo, twoInGap, name);
    }
    EXPECT_EQ(describe(treeOf(one)), describe(wantOne)) << log;
    EXPECT_EQ(describe(treeOf(two)), describe(wantTwo)) << log;
    for (const File& f : kFiles) {
        if (f.gap == Gap::Writes) {
            EXPECT_EQ(testenv::readText(two + "/" + f.name), secondText(f.name));
        }
    }

    EXPECT_EQ(failedNames(log), failed) << log;
    EXPECT_EQ(lastSummary(log).at("Failed"), std::to_string(failed.size())) << log;
    const std::string changed = u8(platform::systemErrorText(static_cast<std::uint32_t>(hresultFromWin32(win32::ERROR_SHARING_VIOLATION))));
    for (const File& f : kFiles) {
        if (f.gap != Gap::None && (f.here || f.there)) {
            EXPECT_NE(failureLine(log, f.name).find(" -" + changed), std::string::npos) << f.name << "\n" << log;
        }
    }
    EXPECT_TRUE(tempFilesIn(one).empty());
    EXPECT_TRUE(tempFilesIn(two).empty());
}

INSTANTIATE_TEST_SUITE_P(Server, ChangedInTheGap,
                         ::testing::Values(GapCase{"BothWays", SYNC_DIRECTION_BOTH, false},
                                           GapCase{"OneWay", SYNC_DIRECTION_1_TO_2, false},
                                           GapCase{"OneWayWithRestorePoints", SYNC_DIRECTION_1_TO_2, true},
                                           GapCase{"PreviewedBothWays", SYNC_DIRECTION_BOTH, false, Run::PreviewedSync},
                                           GapCase{"PreviewedOneWayWithRestorePoints", SYNC_DIRECTION_1_TO_2, true,
                                                   Run::PreviewedSync},
                                           GapCase{"BothWaysChangedAfterThePreview", SYNC_DIRECTION_BOTH, false,
                                                   Run::ChangedAfterPreview},
                                           GapCase{"OneWayChangedAfterThePreview", SYNC_DIRECTION_1_TO_2, false,
                                                   Run::ChangedAfterPreview}),
                         [](const auto& info) { return std::string(info.param.name); });

// The server stopped (SIGTERM) and started again while rows of puts are on their way: the
// client's new connection waits in the relay until the server is back, the run goes on and
// ends without a failure, every file arrives whole with its time, and the next run has nothing
// to do.
TEST_F(Reconnect, AServerRestartedInTheMiddleLetsTheRunFinishWithEveryFile) {
    constexpr std::size_t kFilesToPut = 600;
    const std::string one = dir("one"), two = share + "/t";
    testenv::makeDirs(two);
    for (std::size_t i = 0; i < kFilesToPut; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%05zu.txt", i);
        writeFile(one + name, std::string(200 + (i * 37) % 3000, static_cast<char>('a' + i % 26)), kNew);
    }
    startServer();
    CutRelay relay(port, false);
    ASSERT_EQ(setClientPort(relay.port()), S_OK);

    const _DUVA_TASK_DATA task = remoteTask(1, "restart", one, two, SYNC_DIRECTION_1_TO_2);
    journal.clear();
    ASSERT_EQ(manager().startSync({task}, 0), S_OK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (testenv::namesIn(two).size() < 100) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the files did not start to arrive";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(journal.saw("main", WM_SYNC_RUN_FINISHED)) << "the run ended before the server was stopped";
    EXPECT_EQ(server.stop(), 0);
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    relay.letGo();
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    const std::string log = taskLog(1);
    EXPECT_EQ(journal.of("main").back().wParam, 1u) << log;
    EXPECT_TRUE(failedNames(log).empty()) << log;
    EXPECT_EQ(describe(treeOf(two)), describe(treeOf(one)));

    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    const auto summary = lastSummary(taskLog(1));
    EXPECT_EQ(summary.count("Processed") ? summary.at("Processed") : "", "0/0") << taskLog(1);
}
