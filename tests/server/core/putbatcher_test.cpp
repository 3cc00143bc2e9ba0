// Puts made durable per batch: nothing is under its name before its batch's flush succeeded,
// one flush serves a batch, a flush that fails puts none of its files in place and tells each
// putter once, and a newer put of a target replaces the pending one. A put that waits for its
// stamp takes its name only with it, or when its client names it; its connection's end
// removes it, and a connection holds only so many of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/error/Win32Error.h"
#include "platform/fs/Attributes.h"
#include "platform/fs/FileInfo.h"
#include "platform/text/Utf.h"
#include "server/core/PutBatcher.h"
#include "support/TestEnv.h"

namespace {

class Batch : public ::testing::Test {
protected:
    // A put of `text` to `name` below the box, written and not committed, added for `owner`
    // (waiting for its stamp with `awaitsStamp`).
    void put(PutBatcher& batcher, ConnectionId owner, const std::string& name, const std::string& text,
             bool awaitsStamp = false) {
        platform::fs::PendingFile file;
        ASSERT_EQ(file.create(platform::fromUtf8(path(name))), S_OK);
        ASSERT_EQ(file.write(text.data(), text.size()), S_OK);
        batcher.add(owner, key(name), std::move(file), text.size(), awaitsStamp);
    }
    // The last-write time of the file `name`; 0 when it is not there.
    std::uint64_t timeOf(const std::string& name) const {
        platform::fs::FileInfo info;
        return SUCCEEDED(platform::fs::getInfo(key(name), info)) ? info.lastWriteTime : 0;
    }
    std::string path(const std::string& name) const { return box / name; }
    std::u16string key(const std::string& name) const { return platform::fromUtf8(path(name)); }
    // The names in the box, temp files among them.
    std::vector<std::string> names() const {
        std::vector<std::string> n = testenv::namesIn(box.path());
        std::sort(n.begin(), n.end());
        return n;
    }

    testenv::TempDir box;
    std::atomic<int> fileSystemFlushes{0}, fileFlushes{0};
    PutBatcher::Flush counted{[this](int) { return ++fileSystemFlushes, 0; }, [this](int) { return ++fileFlushes, 0; }};
};

struct Size {
    int files;
    int fileSystemFlushes, fileFlushes;
};

class BatchSizes : public Batch, public ::testing::WithParamInterface<Size> {};

} // namespace

TEST_P(BatchSizes, NothingIsInPlaceBeforeTheFlushAndOneFlushServesTheBatch) {
    const Size s = GetParam();
    {
        PutBatcher batcher(counted, 4096);
        for (int i = 0; i < s.files; ++i) put(batcher, 1, "f" + std::to_string(i), "data " + std::to_string(i));
        // Answered, not yet under their names: only temp files.
        for (const std::string& n : names()) EXPECT_EQ(n.rfind(".duva-tmp-", 0), 0u) << n;
        EXPECT_EQ(batcher.pending(), static_cast<std::size_t>(s.files));
        batcher.complete();
        EXPECT_EQ(batcher.pending(), 0u);
    }
    EXPECT_EQ(fileSystemFlushes, s.fileSystemFlushes);
    EXPECT_EQ(fileFlushes, s.fileFlushes);
    ASSERT_EQ(names().size(), static_cast<std::size_t>(s.files));
    for (int i = 0; i < s.files; ++i) EXPECT_EQ(testenv::readText(path("f" + std::to_string(i))), "data " + std::to_string(i));
}

INSTANTIATE_TEST_SUITE_P(PutBatcher, BatchSizes,
                         ::testing::Values(Size{1, 0, 1}, Size{2, 0, 2}, Size{3, 1, 0}, Size{50, 1, 0}),
                         [](const auto& info) { return std::to_string(info.param.files) + "Files"; });

TEST_F(Batch, AFailedFlushPutsNoFileInPlaceAndTellsEachPutterOnce) {
    testenv::writeText(path("a"), "old a");
    const int fails = EIO;
    PutBatcher batcher({[&](int) { return fails; }, [&](int) { return fails; }}, 4096);
    put(batcher, 1, "a", "new a");
    put(batcher, 1, "b", "new b");
    put(batcher, 2, "c", "new c");
    batcher.complete();
    // The old file stays, the new ones are nowhere, and no temp file is left.
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(testenv::readText(path("a")), "old a");
    const HRESULT io = platform::hresultFromErrno(EIO);
    // Each putter learns it at its next request on the path, once; nobody else does.
    EXPECT_EQ(batcher.takeFailure(2, key("a")), S_OK);
    EXPECT_EQ(batcher.takeFailure(1, key("a")), io);
    EXPECT_EQ(batcher.takeFailure(1, key("a")), S_OK);
    EXPECT_EQ(batcher.takeFailure(1, key("c")), S_OK);
    EXPECT_EQ(batcher.takeFailure(2, key("c")), io);
    // A connection that ends forgets what it was not told.
    batcher.endConnection(1);
    EXPECT_EQ(batcher.takeFailure(1, key("b")), S_OK);
}

TEST_F(Batch, ANewerPutOfATargetReplacesThePendingOneAndForgetsAnOldFailure) {
    bool failing = true;
    PutBatcher batcher({[&](int) { return failing ? EIO : 0; }, [&](int) { return failing ? EIO : 0; }}, 4096);
    put(batcher, 1, "a", "first");
    batcher.complete();
    failing = false;
    put(batcher, 1, "a", "second");
    put(batcher, 1, "a", "third");
    EXPECT_EQ(batcher.takeFailure(1, key("a")), S_OK);
    batcher.complete();
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(testenv::readText(path("a")), "third");
}

TEST_F(Batch, ABatchNobodyAsksForIsPutInPlaceWithinItsAge) {
    PutBatcher batcher(counted, 4096);
    // Idle for a while first: the first file of a batch starts its age.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    put(batcher, 1, "a", "alone");
    const auto deadline = std::chrono::steady_clock::now() + PutBatcher::kMaxAge + std::chrono::seconds(20);
    while (batcher.pending() != 0 || names() != std::vector<std::string>{"a"}) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the batch was never completed";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(testenv::readText(path("a")), "alone");
}

TEST_F(Batch, AFileWaitingForItsStampTakesItsNameOnlyWithIt) {
    constexpr std::uint64_t kWhen = 0x01D5000000000000ull;
    PutBatcher batcher(counted, 4096);
    put(batcher, 1, "a", "stamped", true);
    put(batcher, 1, "b", "read-only", true);
    put(batcher, 1, "c", "plain");
    // Flushed with its batch; the one that does not wait is in place, the others are not.
    batcher.complete();
    EXPECT_EQ(batcher.waiting(), 2u);
    std::vector<std::string> placed;
    for (const std::string& n : names())
        if (n.rfind(".duva-tmp-", 0) != 0) placed.push_back(n);
    EXPECT_EQ(placed, std::vector<std::string>{"c"});
    // Nobody asks for a batch: its age passes, and still nothing takes its name unstamped.
    std::this_thread::sleep_for(PutBatcher::kMaxAge + std::chrono::milliseconds(300));
    EXPECT_FALSE(testenv::exists(path("a")));
    // Another connection's stamp is for what stands there: none here.
    EXPECT_EQ(batcher.stamp(2, key("a"), {kWhen, 0}), S_FALSE);
    EXPECT_FALSE(testenv::exists(path("a")));

    EXPECT_EQ(batcher.stamp(1, key("a"), {kWhen, platform::fs::kAttrArchive}), S_OK);
    EXPECT_EQ(testenv::readText(path("a")), "stamped");
    EXPECT_EQ(timeOf("a"), kWhen);
    std::uint32_t bits = 0;
    ASSERT_EQ(platform::fs::getAttributes(key("a"), bits), S_OK);
    EXPECT_TRUE(bits & platform::fs::kAttrArchive);
    EXPECT_EQ(batcher.stamp(1, key("b"), {kWhen + 1, platform::fs::kAttrReadOnly}), S_OK);
    EXPECT_EQ(timeOf("b"), kWhen + 1);
    EXPECT_TRUE(platform::fs::isReadOnly(key("b")));
    // Stamped once: a second stamp is for the file in place.
    EXPECT_EQ(batcher.stamp(1, key("a"), {kWhen, 0}), S_FALSE);
    EXPECT_EQ(batcher.waiting(), 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(fileSystemFlushes, 1);
}

TEST_F(Batch, AStampBeforeTheFlushGoesWithTheBatchAndItsFailureIsTheStamps) {
    bool failing = false;
    PutBatcher batcher({[&](int) { return failing ? EIO : 0; }, [&](int) { return failing ? EIO : 0; }}, 4096);
    put(batcher, 1, "a", "new", true);
    EXPECT_EQ(batcher.stamp(1, key("a"), {0x01D5000000000000ull, 0}), S_OK);
    EXPECT_EQ(timeOf("a"), 0x01D5000000000000ull);
    failing = true;
    put(batcher, 1, "b", "lost", true);
    EXPECT_EQ(batcher.stamp(1, key("b"), {0x01D5000000000000ull, 0}), platform::hresultFromErrno(EIO));
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    // Told once.
    EXPECT_EQ(batcher.takeFailure(1, key("b")), S_OK);
}

TEST_F(Batch, NamedByItsClientAFileGoesInPlaceAsItIsAndItsConnectionsEndRemovesTheRest) {
    testenv::writeText(path("old"), "old");
    PutBatcher batcher(counted, 4096);
    put(batcher, 1, "named", "named", true);
    put(batcher, 1, "old", "never stamped", true);
    put(batcher, 2, "other", "another client's", true);
    batcher.complete();
    put(batcher, 1, "late", "not even flushed", true);
    // Another client naming it changes nothing; its own client does.
    batcher.release(2, key("named"));
    EXPECT_FALSE(testenv::exists(path("named")));
    batcher.release(1, key("named"));
    EXPECT_EQ(testenv::readText(path("named")), "named");
    EXPECT_EQ(batcher.takeFailure(1, key("named")), S_OK);

    batcher.endConnection(1);
    EXPECT_EQ(testenv::readText(path("old")), "old");
    EXPECT_FALSE(testenv::exists(path("late")));
    EXPECT_EQ(batcher.waiting(), 1u);
    const std::vector<std::string> all = names();
    const auto temp = [](const std::string& n) { return n.rfind(".duva-tmp-", 0) == 0; };
    EXPECT_EQ(std::count_if(all.begin(), all.end(), temp), 1) << "only the other client's file still waits";
    EXPECT_EQ(batcher.stamp(2, key("other"), {0x01D5000000000000ull, 0}), S_OK);
    EXPECT_EQ(names(), (std::vector<std::string>{"named", "old", "other"}));
}

// A client that never stamps what it puts keeps no more than its share of files (and their
// descriptors) waiting: the one past it is removed and its stamp fails; the others, and other
// connections', are held as before.
TEST_F(Batch, AConnectionHoldsOnlyItsShareOfFilesWaitingForStamps) {
    constexpr std::uint64_t kWhen = 0x01D5000000000000ull;
    testenv::writeText(path("c"), "old c");
    PutBatcher batcher(counted, 4096, 2);
    put(batcher, 1, "a", "a", true);
    put(batcher, 1, "b", "b", true);
    put(batcher, 1, "c", "new c", true);
    put(batcher, 2, "d", "d", true);
    batcher.complete();
    EXPECT_EQ(batcher.waiting(), 3u);
    EXPECT_EQ(batcher.stamp(1, key("c"), {kWhen, 0}), S_FALSE);
    EXPECT_EQ(batcher.takeFailure(1, key("c")), hresultFromWin32(win32::ERROR_TOO_MANY_OPEN_FILES));
    EXPECT_EQ(testenv::readText(path("c")), "old c");
    for (const char* n : {"a", "b"}) EXPECT_EQ(batcher.stamp(1, key(n), {kWhen, 0}), S_OK) << n;
    EXPECT_EQ(batcher.stamp(2, key("d"), {kWhen, 0}), S_OK);
    // Stamped, they make room again.
    put(batcher, 1, "e", "e", true);
    batcher.complete();
    EXPECT_EQ(batcher.stamp(1, key("e"), {kWhen, 0}), S_OK);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}
