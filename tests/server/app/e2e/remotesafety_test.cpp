// Remote tasks with what no one here wrote, against the real DVUServer: FIFOs, sockets and
// devices on either side, files and folders that only some may read, a source rewritten while
// it is sent, a share that fills in the middle of a run, and a server that goes away. Nothing
// is opened that is no file, nothing made over the wire is open to more people than what it
// replaces or the folder it lands in, nothing torn is put in place, and one failed transfer
// costs its own item only: the run goes on over a new connection, or stops naming the first
// failure when none can be made.
#include "server/app/e2e/EndToEnd.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <set>

#include "platform/error/Win32Error.h"
#include "support/DeadWriter.h"
#include "support/RunOutcome.h"
#include "support/SpecialFiles.h"
#include "support/Umask.h"

using namespace e2e;
using namespace synctest;

namespace {

using testenv::failedNames;
using testenv::leftoverOfADeadWriter;
using testenv::modeOf;
using testenv::Umask;

std::set<std::string> namesOf(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

std::string textOf(HRESULT hr) { return u8(platform::systemErrorText(static_cast<std::uint32_t>(hr))); }

class RemoteSafety : public EndToEnd {
protected:
    std::uint32_t taskNo = 0;

    // This PC's folder and the share's for one way of a table, and which is source and target.
    struct Sides {
        std::string one, two, src, dst;
    };
    Sides sides(bool upload) const {
        const std::string tag = upload ? "up" : "down";
        const std::string one = dir(tag), two = share + "/" + tag;
        return upload ? Sides{one, two, one, two} : Sides{one, two, two, one};
    }
    _DUVA_TASK_DATA task(const std::string& f1, const std::string& f2, std::uint32_t direction) {
        const std::uint32_t no = ++taskNo;
        return remoteTask(no, "remote" + std::to_string(no), f1, f2, direction);
    }
    // The share as a small tmpfs (`size` as mount takes it) in a mount namespace of this test's
    // own (its main thread and the server it starts); empty, or why that cannot be made here.
    std::string smallShare(const std::string& size) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("no mount namespace of its own here: ") + std::strerror(errno);
        if (::mount("tmpfs", share.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) != 0)
            return std::string("no tmpfs could be mounted here: ") + std::strerror(errno);
        mounted = true;
        return {};
    }
    void TearDown() override {
        EndToEnd::TearDown();
        if (mounted) ::umount2(share.c_str(), MNT_DETACH);
    }
    bool mounted = false;
};

} // namespace

// A FIFO, a socket and (where this process may make one) a device, on this PC and in the
// share, for uploads, downloads and both ways: only in the source, only in the target, and in
// the target where the source has a file. Each fails its own item at once and is never
// opened; the files around them, before and after, sync over the one connection.
TEST_F(RemoteSafety, SpecialFilesOnEitherSideFailTheirOwnItemsAtOnceAndAreNeverOpened) {
    std::string note;
    const std::vector<testenv::Special> kinds = testenv::makeableSpecials(data.path(), &note);
    if (!note.empty()) std::cout << "[ NOTE     ] " << note << "\n";
    startServer();
    for (std::uint32_t direction : {SYNC_DIRECTION_1_TO_2, SYNC_DIRECTION_2_TO_1, SYNC_DIRECTION_BOTH}) {
        SCOPED_TRACE("direction " + std::to_string(direction));
        const std::string one = dir("d" + std::to_string(direction)), two = share + "/d" + std::to_string(direction);
        const bool back = direction == SYNC_DIRECTION_2_TO_1;
        const std::string src = back ? two : one, dst = back ? one : two;
        writeFile(src + "/a-first.txt", "first", kNew);
        writeFile(src + "/z-last.txt", "last", kNew);
        testenv::makeDirs(dst);
        testenv::OpenWatch watch;
        std::vector<std::string> specials;
        ASSERT_TRUE(testenv::makeSpecialsOnBothSides(kinds, src, dst, watch, specials));
        for (testenv::Special kind : kinds) writeFile(src + "/over-" + testenv::specialName(kind), "a file", kNew);

        const auto start = std::chrono::steady_clock::now();
        const _DUVA_TASK_DATA t = task(one, two, direction);
        EXPECT_EQ(sync(t), 0u);
        const auto took = std::chrono::steady_clock::now() - start;

        const std::string log = taskLog(t.taskNo);
        EXPECT_LT(took, std::chrono::seconds(10)) << log;
        EXPECT_EQ(failedNames(log), testenv::lastNames(specials)) << log;
        for (const std::string& path : specials) EXPECT_TRUE(testenv::isSpecialAt(path)) << path;
        EXPECT_EQ(watch.events(), 0) << "a special file was opened, read or written";
        EXPECT_EQ(testenv::readText(dst + "/a-first.txt"), "first");
        EXPECT_EQ(testenv::readText(dst + "/z-last.txt"), "last") << log;
        // No failure but those of the special files: none of the connection.
        EXPECT_EQ(log.find(textOf(hresultFromWin32(win32::WSAENOTSOCK))), std::string::npos) << log;
    }
}

// A file against a FIFO, socket or (where this process may make one) device of its name: here,
// in an upload (the special one in the share) and in a download (the special one here), one way
// and both ways, with the two times the same, the file newer and the file older. The kinds come
// before the times, so the pair is never taken for the same file, nor for a newer target to
// keep: each fails its own item with "Access is denied.", counted as failed; nothing is opened
// and neither side changes.
TEST_F(RemoteSafety, AFileAgainstASpecialFileOfItsNameFailsItsItemWhateverTheTimes) {
    std::string note;
    const std::vector<testenv::Special> kinds = testenv::makeableSpecials(data.path(), &note);
    if (!note.empty()) std::cout << "[ NOTE     ] " << note << "\n";
    const struct {
        const char* name;
        std::int64_t file, special;
    } times[] = {{"same", kNew, kNew + 1}, {"newer", kNew, kNew - 3600}, {"older", kNew - 3600, kNew}};
    enum class Place { Local, Upload, Download };
    startServer();
    for (Place place : {Place::Local, Place::Upload, Place::Download}) {
        for (bool bothWays : {false, true}) {
            const std::string tag = std::string(place == Place::Local ? "local" : place == Place::Upload ? "up" : "down") +
                                    (bothWays ? "-both" : "-oneway");
            SCOPED_TRACE(tag);
            const std::string one = dir(tag), two = place == Place::Local ? dir(tag + "-2") : share + "/" + tag;
            const bool specialHere = place == Place::Download;
            const std::string files = specialHere ? two : one, specials = specialHere ? one : two;
            // How the log names a special one.
            const std::string logged = place == Place::Upload ? remote(specials) : specials;
            testenv::makeDirs(files);
            testenv::makeDirs(specials);
            testenv::OpenWatch watch;
            std::set<std::string> names;
            for (testenv::Special kind : kinds) {
                for (const auto& t : times) {
                    const std::string name = std::string(t.name) + "-" + testenv::specialName(kind);
                    writeFile(files + "/" + name, "the file " + name, t.file);
                    ASSERT_EQ(testenv::makeSpecial(kind, specials + "/" + name), 0);
                    const timespec when[2] = {{t.special, 0}, {t.special, 0}};
                    ASSERT_EQ(::utimensat(AT_FDCWD, (specials + "/" + name).c_str(), when, AT_SYMLINK_NOFOLLOW), 0);
                    ASSERT_TRUE(watch.add(specials + "/" + name));
                    names.insert(name);
                }
            }
            const std::string filesBefore = describe(treeOf(files));
            _DUVA_TASK_DATA t = place == Place::Local ? makeTask(++taskNo, tag, one, two, &row)
                                                      : task(one, two, SYNC_DIRECTION_1_TO_2);
            t.direction = bothWays ? SYNC_DIRECTION_BOTH : specialHere ? SYNC_DIRECTION_2_TO_1 : SYNC_DIRECTION_1_TO_2;
            // A newer target is kept: the special one is still no file to keep.
            t.overwriteNewer = 0;
            EXPECT_EQ(sync(t), 0u);

            const std::string log = taskLog(t.taskNo);
            EXPECT_EQ(failedNames(log), names) << log;
            for (const std::string& name : names)
                EXPECT_NE(log.find("[Failed] Overwrite File: " + logged + "/" + name + " -Access is denied."),
                          std::string::npos)
                    << name << "\n" << log;
            const auto summary = lastSummary(log);
            EXPECT_EQ(summary.count("Failed") ? summary.at("Failed") : "", std::to_string(names.size())) << log;
            for (const std::string& name : names) EXPECT_TRUE(testenv::isSpecialAt(specials + "/" + name)) << name;
            EXPECT_EQ(watch.events(), 0) << "a special file was opened, read or written";
            EXPECT_EQ(describe(treeOf(files)), filesBefore);
        }
    }
}

// Files and folders made over the wire, both ways, in target folders of the table's modes: a
// replaced file keeps its own mode (execute bits included), a new file gets no more than the
// folder it lands in gives (without execute bits), a new folder no more than the folder it is
// made in. The umask lets everything through (the server's too), so only these rules narrow.
TEST_F(RemoteSafety, FilesAndFoldersMadeOverTheWireAreOpenToNoMoreThanWhatTheyReplaceOrTheirFolder) {
    const Umask open(0);
    const std::vector<mode_t> modes = {0600, 0640, 0700, 0755, 0775};
    startServer();
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        const auto [one, two, src, dst] = sides(upload);
        for (mode_t m : modes) {
            const std::string in = "/in" + std::to_string(m);
            // The source's own modes are wide open: the wire carries none of them.
            writeFile(src + in + "/new.sh", "new", kNew);
            writeFile(src + in + "/sub/deep.txt", "deep", kNew);
            writeFile(src + in + "/old.sh", "newer", kNew);
            for (const char* f : {"/new.sh", "/sub/deep.txt", "/old.sh"}) ::chmod((src + in + f).c_str(), 0777);
            ::chmod((src + in + "/sub").c_str(), 0777);
            writeFile(dst + in + "/old.sh", "older", kOld);
            ASSERT_EQ(::chmod((dst + in + "/old.sh").c_str(), m), 0);
            ASSERT_EQ(::chmod((dst + in).c_str(), m), 0);
        }
        const _DUVA_TASK_DATA t = task(one, two, upload ? SYNC_DIRECTION_1_TO_2 : SYNC_DIRECTION_2_TO_1);
        EXPECT_EQ(sync(t), 1u) << taskLog(t.taskNo);
        for (mode_t m : modes) {
            const std::string in = dst + "/in" + std::to_string(m);
            SCOPED_TRACE(in);
            EXPECT_EQ(testenv::readText(in + "/old.sh"), "newer");
            EXPECT_EQ(modeOf(in + "/old.sh"), m);
            EXPECT_EQ(modeOf(in + "/new.sh"), m & 0666);
            EXPECT_EQ(modeOf(in + "/sub"), m | 0700);
            EXPECT_EQ(modeOf(in + "/sub/deep.txt"), (m | 0700) & 0666);
        }
    }
}

// A source written to all the time while it is sent (its last-write time kept, so only its
// change time tells), both ways: it is never put in place, the old target stays, and the files
// after it go over a new connection. An upload is read twice and fails with a line that says
// why; a download, whose server can only end the connection to drop the body, is tried twice
// and fails as the broken connection.
TEST_F(RemoteSafety, ASourceThatKeepsChangingWhileSentIsNeverPutInPlace) {
    startServer();
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        const auto [one, two, src, dst] = sides(upload);
        writeLargeFile(src + "/busy.log", 64, 3, kNew);
        writeFile(src + "/calm.txt", "calm", kNew);
        writeFile(dst + "/busy.log", "old target", kOld);
        // The writer: one byte at a time, its time put back after each.
        std::atomic<bool> done{false};
        std::atomic<unsigned> writes{0};
        std::thread writer([&] {
            const int fd = ::open((src + "/busy.log").c_str(), O_WRONLY | O_CLOEXEC);
            struct stat st{};
            if (fd < 0 || ::fstat(fd, &st) != 0) return;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            for (unsigned i = 0; !done && std::chrono::steady_clock::now() < until; ++i) {
                const char c = static_cast<char>('a' + i % 26);
                if (::pwrite(fd, &c, 1, static_cast<off_t>((i * 7919ull) % static_cast<unsigned long long>(st.st_size))) != 1)
                    break;
                const timespec times[2] = {st.st_atim, st.st_mtim};
                ::futimens(fd, times);
                ++writes;
            }
            ::close(fd);
        });
        const _DUVA_TASK_DATA t = task(one, two, upload ? SYNC_DIRECTION_1_TO_2 : SYNC_DIRECTION_2_TO_1);
        EXPECT_EQ(sync(t), 0u);
        done = true;
        writer.join();
        const std::string log = taskLog(t.taskNo);
        EXPECT_GT(writes.load(), 0u);
        const std::string why = upload ? textOf(hresultFromWin32(win32::ERROR_SHARING_VIOLATION))
                                       : u8(CIniFileMgr::getInstance()->readText(u"LOG", u"LOG_ERROR_NET_BREAK"));
        EXPECT_NE(log.find("[Failed] Overwrite File: " + (upload ? remote(dst) : dst) + "/busy.log -" + why),
                  std::string::npos)
            << log;
        EXPECT_EQ(testenv::readText(dst + "/busy.log"), "old target");
        EXPECT_EQ(testenv::readText(dst + "/calm.txt"), "calm") << log;
        EXPECT_EQ(failedNames(log), std::set<std::string>{"busy.log"}) << log;
        EXPECT_TRUE(tempFilesIn(dst).empty());
    }
}

// A user's own files named as our temp files, both ways: in the source they are items like any
// other and stay; in the target they are overwritten or left, never removed. Our own leftovers
// go from the folder the task writes to (the share's by the server), never from this PC's
// folder that a one-way upload only reads.
TEST_F(RemoteSafety, OurTempNameAsAUsersFileIsSyncedAndOurLeftoversGoOnlyWhereTheTaskWrites) {
    const std::string user = ".duva-tmp-0123456789ab", targetOnly = ".duva-tmp-fedcba987654";
    startServer();
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        const auto [one, two, src, dst] = sides(upload);
        writeFile(src + "/" + user, "my notes", kNew);
        writeFile(dst + "/" + user, "older notes", kOld);
        writeFile(dst + "/" + targetOnly, "target only", kOld);
        // The share is the server's to tidy, whatever the task: ours are left on this PC's side.
        const std::string oursInOne = leftoverOfADeadWriter(one);
        const std::string oursInTwo = upload ? leftoverOfADeadWriter(two) : std::string();
        ASSERT_FALSE(oursInOne.empty());
        ASSERT_NE(upload, oursInTwo.empty());
        _DUVA_TASK_DATA t = task(one, two, upload ? SYNC_DIRECTION_1_TO_2 : SYNC_DIRECTION_2_TO_1);
        t.deleteRedundant = 0;
        EXPECT_EQ(sync(t), 1u) << taskLog(t.taskNo);
        const std::string log = taskLog(t.taskNo);
        EXPECT_EQ(testenv::readText(src + "/" + user), "my notes");
        EXPECT_EQ(testenv::readText(dst + "/" + user), "my notes");
        EXPECT_EQ(testenv::readText(dst + "/" + targetOnly), "target only");
        EXPECT_NE(log.find("[Successful] Overwrite File: " + (upload ? remote(dst) : dst) + "/" + user), std::string::npos)
            << log;
        if (upload) {
            EXPECT_EQ(namesOf(tempFilesIn(one)), (std::set<std::string>{user, oursInOne}));
            EXPECT_EQ(namesOf(tempFilesIn(two)), (std::set<std::string>{user, targetOnly}));
            EXPECT_EQ(log.find(oursInOne), std::string::npos) << log;
        } else {
            EXPECT_EQ(namesOf(tempFilesIn(one)), (std::set<std::string>{user, targetOnly}));
            EXPECT_EQ(namesOf(tempFilesIn(two)), (std::set<std::string>{user}));
        }
    }
}

// Links to folders on this PC and in the share are left alone and each counts as skipped.
TEST_F(RemoteSafety, TheSkippedTotalCountsTheFolderLinksLeftAloneOnBothPCs) {
    const std::string one = dir("l/one"), two = share + "/l";
    writeFile(dir("l/elsewhere/x.txt"), "x");
    writeFile(one + "/file.txt", "f", kNew);
    testenv::makeDirs(two);
    ASSERT_EQ(::symlink(dir("l/elsewhere").c_str(), (one + "/a").c_str()), 0);
    ASSERT_EQ(::symlink(dir("l/elsewhere").c_str(), (one + "/b").c_str()), 0);
    ASSERT_EQ(::symlink(dir("l/elsewhere").c_str(), (two + "/c").c_str()), 0);
    startServer();
    const _DUVA_TASK_DATA t = task(one, two, SYNC_DIRECTION_BOTH);
    EXPECT_EQ(sync(t), 1u) << taskLog(t.taskNo);
    const std::string log = taskLog(t.taskNo);
    std::size_t lines = 0;
    for (std::size_t at = log.find("[Skipped] Folder Link: "); at != std::string::npos;
         at = log.find("[Skipped] Folder Link: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << log;
    EXPECT_NE(log.find("Skipped:\t   3\n"), std::string::npos) << log;
    EXPECT_EQ(testenv::readText(two + "/file.txt"), "f");
}

// A share that fills in the middle of an upload and has room again once the server dropped what
// did not fit: that file fails as the disk full, and every file after it arrives over a new
// connection. The share is a small tmpfs in a mount namespace of this test's own (its main
// thread and the server it starts); where that cannot be made the test says why and is skipped.
TEST_F(RemoteSafety, AShareThatFillsMidRunCostsOneFileAndTheRestArrivesOverANewConnection) {
    if (const std::string why = smallShare("512k"); !why.empty()) GTEST_SKIP() << why;
    const std::string one = dir("full"), two = share + "/full";
    std::vector<std::string> small;
    for (int i = 0; i < 6; ++i) small.push_back((i < 3 ? "a" : "z") + std::to_string(i) + ".txt");
    for (const std::string& n : small) writeFile(one + "/" + n, "small " + n, kNew);
    writeFile(one + "/m-big.bin", std::string(2u << 20, 'b'), kNew);
    testenv::makeDirs(two);
    startServer();
    const _DUVA_TASK_DATA t = task(one, two, SYNC_DIRECTION_1_TO_2);
    EXPECT_EQ(sync(t), 0u);
    const std::string log = taskLog(t.taskNo);
    EXPECT_NE(log.find("[Failed] Create File: " + remote(two) + "/m-big.bin -" +
                       textOf(hresultFromWin32(win32::ERROR_DISK_FULL))),
              std::string::npos)
        << log;
    EXPECT_EQ(failedNames(log), std::set<std::string>{"m-big.bin"}) << log;
    for (const std::string& n : small) EXPECT_EQ(testenv::readText(two + "/" + n), "small " + n) << log;
    EXPECT_FALSE(testenv::exists(two + "/m-big.bin"));
    EXPECT_TRUE(tempFilesIn(two).empty());
}

// A share that fills inside a row of puts: the server ends the connection at the body that
// does not fit, the files of the row it took but never saw stamped go with that connection, and
// the run goes on over a new one. Every file ends as the log says: logged created, it is on the
// server whole with its source's time; logged failed, it is not there at all (never stored whole
// under a failure line with the moment it was written as its time).
TEST_F(RemoteSafety, AShareThatFillsInsideARowLeavesEachFileAsTheLogSays) {
    if (const std::string why = smallShare("2m"); !why.empty()) GTEST_SKIP() << why;
    // Twice what fits, 32 KiB each: one row of puts.
    constexpr int kFiles = 128;
    const std::string one = dir("row"), two = share + "/row";
    const auto nameOf = [](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.bin", i);
        return std::string(name);
    };
    for (int i = 0; i < kFiles; ++i) {
        std::string body(32u << 10, static_cast<char>('a' + i % 26));
        body.replace(0, 8, nameOf(i));
        writeFile(one + "/" + nameOf(i), body, kOld + i);
    }
    testenv::makeDirs(two);
    startServer();
    const Tree source = treeOf(one);
    const _DUVA_TASK_DATA t = task(one, two, SYNC_DIRECTION_1_TO_2);
    EXPECT_EQ(sync(t), 0u);
    const std::string log = taskLog(t.taskNo);
    const std::set<std::string> failed = failedNames(log);
    ASSERT_FALSE(failed.empty()) << "the share never filled\n" << log;
    EXPECT_LT(failed.size(), static_cast<std::size_t>(kFiles)) << "nothing that fit was made";
    const std::string full = "-" + textOf(hresultFromWin32(win32::ERROR_DISK_FULL));
    const Tree there = treeOf(two);
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = nameOf(i), logged = remote(two) + "/" + name;
        if (failed.count(name)) {
            EXPECT_NE(log.find("[Failed] Create File: " + logged + " " + full), std::string::npos)
                << name << "\n" << log;
            EXPECT_EQ(there.count(name), 0u) << name << " is stored, its line says it failed";
        } else {
            EXPECT_NE(log.find("[Successful] Create File: " + logged), std::string::npos) << name << "\n" << log;
            ASSERT_EQ(there.count(name), 1u) << name << " is logged as created, and missing";
            EXPECT_EQ(there.at(name), source.at(name)) << name;
        }
    }
    EXPECT_EQ(there.size(), kFiles - failed.size()) << "only what the log names";
    const auto summary = lastSummary(log);
    EXPECT_EQ(summary.at("Created Files"), std::to_string(kFiles - failed.size())) << log;
    EXPECT_EQ(summary.at("Failed"), std::to_string(failed.size())) << log;
    RecordProperty("files failed for the full share", static_cast<int>(failed.size()));
}

// The server killed in the middle of an upload and not started again: the client tries a few
// times to connect again, then the run stops, its last line naming the failure that ended the
// connection; the files after it are neither tried one by one nor counted as failed.
TEST_F(RemoteSafety, AServerThatStaysAwayStopsTheRunNamingTheFirstFailure) {
    const std::string one = dir("away"), two = share + "/away";
    writeLargeFile(one + "/m-big.bin", 256, 1, kNew);
    for (int i = 0; i < 20; ++i) writeFile(one + "/z" + std::to_string(i) + ".txt", "after", kNew);
    testenv::makeDirs(two);
    startServer();
    const _DUVA_TASK_DATA t = task(one, two, SYNC_DIRECTION_1_TO_2);
    journal.clear();
    ASSERT_EQ(manager().startSync({t}, 0), S_OK);
    ASSERT_TRUE(waitForTempFile(two, 60000)) << "the transfer never started";
    ASSERT_EQ(server.stop(SIGKILL, 10000), -SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    pumpUntil([&] { return journal.saw("main", WM_SYNC_RUN_FINISHED); });
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(60));
    EXPECT_EQ(journal.of("main").back().wParam, 0u);

    const std::string log = taskLog(t.taskNo);
    EXPECT_EQ(failedNames(log), std::set<std::string>{"m-big.bin"}) << log;
    EXPECT_EQ(log.find(textOf(hresultFromWin32(win32::WSAENOTSOCK))), std::string::npos) << log;
    // The big file's line and the run's last error both name the broken connection (0x87400003)
    // or its reset (0x80072746).
    const std::string broken = u8(CIniFileMgr::getInstance()->readText(u"LOG", u"LOG_ERROR_NET_BREAK"));
    const std::string reset = textOf(static_cast<HRESULT>(0x80072746u));
    std::size_t named = 0;
    for (const std::string& text : {broken, reset})
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++named;
    EXPECT_GE(named, 2u) << log;
    const auto summary = lastSummary(log);
    EXPECT_EQ(summary.count("Failed") ? summary.at("Failed") : "", "1") << log;
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(testenv::exists(two + "/z" + std::to_string(i) + ".txt"));
}
