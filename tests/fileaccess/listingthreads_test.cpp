// The listing on several threads: the records come out as one thread makes them, a folder that
// cannot be read fails the whole listing with the failure one thread meets first, a cancel
// stops every thread, and no thread or descriptor outlives the call.
#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ResultCodes.h"
#include "fileaccess/FolderAccess.h"
#include "platform/fs/LibcHooks.h"
#include "platform/handle/UniqueFd.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using platform::fromUtf8;
using platform::toUtf8;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

// Entries of a folder of /proc/self ("task": threads, "fd": descriptors), "." and ".." left out.
std::size_t entriesOf(const char* folder) {
    std::size_t n = 0;
    if (DIR* d = ::opendir(folder)) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

// A chain of `levels` folders "c" below `folder`, a file in each.
void makeChain(const std::string& folder, int levels) {
    platform::UniqueFd cur(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(cur.valid());
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(cur.get(), "c", 0755), 0);
        platform::UniqueFd f(::openat(cur.get(), "f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(f.valid());
        cur.reset(::openat(cur.get(), "c", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        ASSERT_TRUE(cur.valid());
    }
}

// 24 folders of 5 sub-folders of 3 files (sizes differ), an empty folder, links, and a chain
// 300 folders deep: many folders for the threads to share, more than a thread's kept levels.
void makeTree(const std::string& root) {
    for (int a = 0; a < 24; ++a) {
        const std::string top = root + "/top" + std::to_string(a * 7 % 24);
        testenv::makeDirs(top + "/empty");
        testenv::writeText(top + "/x" + std::to_string(a) + ".txt", std::string(a, 'x'));
        for (int b = 0; b < 5; ++b) {
            const std::string sub = top + "/sub" + std::to_string(b);
            testenv::makeDirs(sub);
            for (int f = 0; f < 3; ++f) testenv::writeText(sub + "/f" + std::to_string(f), std::string(a + b + f, 'y'));
        }
    }
    ::symlink("top3", (root + "/link-folder").c_str());
    ::symlink("top3/x3.txt", (root + "/link-file").c_str());
    testenv::makeDirs(root + "/chain");
    makeChain(root + "/chain", 300);
}

// The records in list order, a folder before its children, one line each with every field.
void describe(const FileItemList& items, std::string& out) {
    for (const _DUVA_FILE_ITEM* r : items) {
        out += toUtf8(r->relativePath.str()) + "|" + toUtf8(r->name) + "|" + toUtf8(r->fullPath.str()) + "|" +
               std::to_string(r->kind) + "|" + std::to_string(r->attributes) + "|" + std::to_string(r->size) + "|" +
               std::to_string(r->time.ticks()) + "\n";
        describe(r->children, out);
    }
}

// Lists `root` with the given threads; the records described into `out`.
HRESULT listWith(std::size_t threads, const std::string& root, std::string& out, CFolderAccess* access = nullptr) {
    CFolderAccess own;
    CFolderAccess& fa = access ? *access : own;
    fa.setListingThreads(threads);
    FileItemList items;
    HRESULT hr = fa.enumFolderWithInfo(u(root), u(root), items);
    out.clear();
    describe(items, out);
    fa.destoryList(items);
    return hr;
}

class ListingThreads : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir / "root";
        makeTree(root);
        // What a sanitizer's runtime starts along with the first thread is counted before.
        std::thread([] {}).join();
        threadsBefore = entriesOf("/proc/self/task");
        fdsBefore = entriesOf("/proc/self/fd");
    }
    // Every listing of the test has ended with nothing of it left running or open.
    void TearDown() override {
        EXPECT_EQ(entriesOf("/proc/self/task"), threadsBefore);
        EXPECT_EQ(entriesOf("/proc/self/fd"), fdsBefore);
    }

    testenv::TempDir dir;
    std::string root;
    std::size_t threadsBefore = 0, fdsBefore = 0;
    libchooks::Scope hooks;
};

} // namespace

TEST_F(ListingThreads, RecordsComeOutInTheOrderOneThreadGives) {
    std::string one;
    ASSERT_EQ(listWith(1, root, one), S_OK);
    ASSERT_NE(one.find("chain/c/c/c"), std::string::npos);
    ASSERT_NE(one.find("link-folder|link-folder|"), std::string::npos);
    for (std::size_t threads : {2u, 4u, 8u}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << threads << " threads, round " << round);
            std::string many;
            ASSERT_EQ(listWith(threads, root, many), S_OK);
            EXPECT_EQ(many, one);
        }
    }
}

// Whichever thread meets a folder that cannot be read, the whole listing fails; of two, the
// one a single thread meets first gives the result.
TEST_F(ListingThreads, AFolderThatCannotBeReadFailsTheWholeListing) {
    std::string order;
    ASSERT_EQ(listWith(1, root, order), S_OK);
    // Where a folder's record stands in list order.
    auto at = [&](const std::string& rel) { return order.find("\n" + rel + "|"); };
    const std::string a = "top5/sub3", b = "top17/sub1";
    ASSERT_NE(at(a), std::string::npos);
    ASSERT_NE(at(b), std::string::npos);
    const HRESULT codeA = E_ACCESSDENIED, codeB = hresultFromWin32(win32::ERROR_INVALID_FUNCTION);
    const HRESULT first = at(a) < at(b) ? codeA : codeB;
    struct Case {
        const char* name;
        std::function<int(const char*)> fault;
        HRESULT expected;
    } cases[] = {
        {"one folder", [&](const char* p) { return libchooks::endsWith(p, "/" + a) ? EACCES : 0; }, codeA},
        {"two folders",
         [&](const char* p) { return libchooks::endsWith(p, "/" + a) ? EACCES : libchooks::endsWith(p, "/" + b) ? EIO : 0; },
         first},
        {"deep in the chain",
         [&](const char* p) {
             // The 250th folder of the chain.
             std::string s = p;
             std::size_t n = 0;
             for (std::size_t i = s.find("/chain/"); i != std::string::npos; i = s.find("/c", i + 1)) ++n;
             return n == 251 && libchooks::endsWith(p, "/c") ? EACCES : 0;
         },
         E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        libchooks::opendirFault = c.fault;
        for (std::size_t threads : {1u, 8u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            std::string got;
            EXPECT_EQ(listWith(threads, root, got), c.expected);
        }
    }
}

// The user stops while some name is being read, early or late, near the top or deep in the
// chain: every thread gives up and the listing answers 1223.
TEST_F(ListingThreads, ACancelDuringADeepListingGives1223AndStopsEveryThread) {
    std::string all;
    ASSERT_EQ(listWith(1, root, all), S_OK);
    const std::size_t records = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
    for (std::size_t cancelAt : {std::size_t{1}, std::size_t{60}, std::size_t{500}, records}) {
        SCOPED_TRACE(cancelAt);
        CFolderAccess fa;
        std::atomic<std::size_t> seen{0};
        libchooks::onReaddir = [&](const char*) {
            if (++seen == cancelAt) fa.cancelEnum();
        };
        std::string got;
        EXPECT_EQ(listWith(8, root, got, &fa), S_CANCELLED_LISTING);
        EXPECT_LT(static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n')), records);
        libchooks::onReaddir = nullptr;
    }
}
