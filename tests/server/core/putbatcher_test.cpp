// Puts made durable per batch: nothing is under its name before its batch's flush succeeded,
// one flush serves a batch, a flush that fails puts none of its files in place and tells each
// putter once, and a newer put of a target replaces the pending one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/error/Win32Error.h"
#include "platform/text/Utf.h"
#include "server/core/PutBatcher.h"
#include "support/TestEnv.h"

namespace {

class Batch : public ::testing::Test {
protected:
    // A put of `text` to `name` below the box, written and not committed, added for `owner`.
    void put(PutBatcher& batcher, ConnectionId owner, const std::string& name, const std::string& text) {
        platform::fs::PendingFile file;
        ASSERT_EQ(file.create(platform::fromUtf8(path(name))), S_OK);
        ASSERT_EQ(file.write(text.data(), text.size()), S_OK);
        batcher.add(owner, key(name), std::move(file), text.size());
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
