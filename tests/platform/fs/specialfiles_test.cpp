// FIFOs, sockets and devices: every operation that would read, write, replace or remove one as
// a file refuses it at once (0x80070005), without opening it and without waiting on it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

#include "platform/fs/Copy.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/RootFolder.h"
#include "platform/text/Utf.h"
#include "support/SpecialFiles.h"
#include "support/TestEnv.h"

using namespace platform;
using namespace platform::fs;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

// Both arguments name the same folder, once as a path and once as an open root; an operation uses
// the one its form of the call takes.
struct Op {
    const char* name;
    std::function<HRESULT(const std::string& dir, const RootFolder& root)> run;
};

// The rows agree on names: "special" is the entry under test, "plain.txt" an ordinary source, and
// "copy" a target that must not appear. A new row needs no expected value, as all must give
// E_ACCESSDENIED.
const std::vector<Op>& ops() {
    static const std::vector<Op> list = {
        {"open by path to read",
         [](const std::string& d, const RootFolder&) {
             UniqueFd fd;
             return openFile(u(d + "/special"), true, false, OpenDisposition::OpenExisting, fd);
         }},
        {"open by path to write",
         [](const std::string& d, const RootFolder&) {
             UniqueFd fd;
             return openFile(u(d + "/special"), false, true, OpenDisposition::OpenExisting, fd);
         }},
        {"open below a root to read",
         [](const std::string&, const RootFolder& root) {
             UniqueFd fd;
             return openFile(root, u"special", true, false, OpenDisposition::OpenExisting, fd);
         }},
        {"open below a root to write",
         [](const std::string&, const RootFolder& root) {
             UniqueFd fd;
             return openFile(root, u"special", true, true, OpenDisposition::OpenExisting, fd);
         }},
        {"read whole",
         [](const std::string& d, const RootFolder&) {
             std::string bytes;
             return readFile(u(d + "/special"), bytes, 1024);
         }},
        {"copy by path from it",
         [](const std::string& d, const RootFolder&) { return copyFile(u(d + "/special"), u(d + "/copy"), CopyOptions{}); }},
        {"copy below a root from it",
         [](const std::string&, const RootFolder& root) {
             return copyFile(root, u"special", root, u"copy", CopyOptions{});
         }},
        {"copy a file onto it",
         [](const std::string&, const RootFolder& root) {
             // Here the special file is the target: a copy that replaced it would succeed and
             // leave a regular file in its place.
             return copyFile(root, u"plain.txt", root, u"special", CopyOptions{});
         }},
        {"remove it as a file",
         [](const std::string&, const RootFolder& root) { return removeFile(root, u"special", true); }},
    };
    return list;
}

// Runs the operation on a thread of its own; one that waits on a FIFO is let go by opening
// the FIFO's other ends, and fails the test.
HRESULT runBounded(const Op& op, const std::string& dir, const RootFolder& root, std::chrono::milliseconds& took) {
    const auto start = std::chrono::steady_clock::now();
    // The task holds op, dir and root by reference. Both branches below join the worker before
    // returning, so these outlive its use of them.
    std::packaged_task<HRESULT()> task([&] { return op.run(dir, root); });
    std::future<HRESULT> result = task.get_future();
    std::thread worker(std::move(task));
    // Five seconds bounds a hang; the caller applies the stricter limit of one second to the time
    // measured.
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << op.name << ": still waiting after 5 s";
        // A partner at the other end lets a waiting open go; closed at once, a read then ends.
        const std::string fifo = dir + "/special";
        // The reading end has to come first: without waiting, a FIFO opens for reading with no
        // writer there, but opening it for writing fails with ENXIO while nobody reads.
        int r = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // Either open can fail, for example on a socket, so each descriptor is checked. Once the
        // writing end is closed, a read in the worker sees end of file and returns.
        if (r >= 0) ::close(r);
        if (w >= 0) ::close(w);
        worker.join();
    } else {
        worker.join();
    }
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return result.get();
}

} // namespace

TEST(SpecialFiles, EveryOperationRefusesThemAtOnceWithoutOpeningThem) {
    testenv::TempDir probe;
    std::string note;
    // The kinds are found at run time, since making a device node takes privileges a test run may
    // lack. A note that comes back is printed and fails nothing.
    const std::vector<testenv::Special> kinds = testenv::makeableSpecials(probe.path(), &note);
    if (!note.empty()) std::cout << "[ NOTE     ] " << note << "\n";
    for (testenv::Special kind : kinds) {
        for (const Op& op : ops()) {
            SCOPED_TRACE(std::string(testenv::specialName(kind)) + ": " + op.name);
            // Each pair of kind and operation gets a new folder, so an operation that damaged its
            // entry cannot affect the next one.
            testenv::TempDir dir;
            ASSERT_EQ(testenv::makeSpecial(kind, dir / "special"), 0);
            testenv::writeText(dir / "plain.txt", "plain");
            struct stat before{};
            ASSERT_EQ(::lstat((dir / "special").c_str(), &before), 0);
            RootFolder root;
            ASSERT_EQ(RootFolder::open(u(dir.path()), root), S_OK);
            // Started after the entry is made and the root is open, so the events counted belong
            // to the operation and not to the setup.
            testenv::OpenWatch watch;
            ASSERT_TRUE(watch.add(dir / "special"));

            std::chrono::milliseconds took{};
            EXPECT_EQ(runBounded(op, dir.path(), root, took), E_ACCESSDENIED);
            EXPECT_LT(took.count(), 1000);
            EXPECT_EQ(watch.events(), 0) << "opened, read or written";
            // Still there, the same entry; no copy was made of it.
            struct stat after{};
            ASSERT_EQ(::lstat((dir / "special").c_str(), &after), 0);
            EXPECT_TRUE(testenv::isSpecialAt(dir / "special"));
            // Another special file put in its place would still pass the check above; comparing
            // the inode number with the one taken before tells them apart.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_FALSE(testenv::exists(dir / "copy"));
            // The full list of names also catches an entry left under some name other than "copy",
            // and a lost plain.txt.
            EXPECT_EQ(testenv::namesIn(dir.path()), (std::vector<std::string>{"plain.txt", "special"}));
        }
    }
}
