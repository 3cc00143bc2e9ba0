// A folder on the way swapped for a link after the path guard let a request through, at the
// moment the operation resolves it: what acts on the guarded path acts below the root the
// guard found, with no link on the way, so the request is refused and nothing outside changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/fs/LibcHooks.h"
#include "server/core/ServerFixture.h"

using namespace servertest;

namespace {

struct Swap {
    const char* name;
    std::uint8_t type;
    bool restore;         // below the client's restore folder, not the share
    const char* path;     // below the share or the client's restore folder
    const char* swapped;  // the folder on the way that becomes a link to the outside
    std::uint32_t refusal;
};

const Swap kSwaps[] = {
    {"Put", PKG_PUT_FILE_REQUEST, false, "sub/new.txt", "sub", 0x80070005u},
    {"Get", PKG_GET_FILE_REQUEST, false, "sub/file.txt", "sub", 0x80070005u},
    {"SetWriteTime", PKG_SET_FILE_WRITE_TIME_REQUEST, false, "sub/deeper/file.txt", "sub", 0x80070005u},
    // A tree delete reports as the shell's folder operation did.
    {"DeleteSavedTree", PKG_DELETE_RECURSIVE_FOLDER_REQUEST, true, "ann/0001/stamp", "ann/0001", 0x87300005u},
};

class SwapAfterGuard : public ::testing::TestWithParam<Swap> {
protected:
    void SetUp() override {
        for (const std::string& f : {share + "/sub", box / "outside"}) {
            testenv::makeDirs(f + "/deeper");
            testenv::writeText(f + "/file.txt", "file of " + f);
            testenv::writeText(f + "/deeper/file.txt", "deeper file of " + f);
        }
        for (const std::string& f : {mine + "/ann/0001/stamp", box / "outside/0001/stamp"}) {
            testenv::makeDirs(f);
            testenv::writeText(f + "/a.txt", "saved in " + f);
        }
        server.configure({share}, {guidOf(1)});
        server.start();
    }

    libchooks::Scope hooks;
    testenv::TempDir box;
    std::string share = box / "share";
    ServerHarness server;
    std::string mine = server.restoreRoot() + "/PC1";
};

} // namespace

TEST_P(SwapAfterGuard, TheRequestIsRefusedAndNothingOutsideChanges) {
    const Swap s = GetParam();
    auto c = server.accepted();
    const std::string base = s.restore ? mine : share;
    const std::string swapped = base + "/" + s.swapped;
    const std::string outsideBefore = treeDigest({box / "outside"});
    std::atomic<int> swaps{0};
    // The first folder the operation resolves below its root: by then the guard has passed.
    libchooks::beforeOpenat2 = [&](int, const char*) {
        if (swaps.exchange(1) != 0) return;
        ::rename(swapped.c_str(), (swapped + ".away").c_str());
        ::symlink((box / "outside").c_str(), swapped.c_str());
    };

    const std::string path = base + "/" + s.path;
    switch (s.type) {
    case PKG_PUT_FILE_REQUEST:
    case PKG_GET_FILE_REQUEST: c->send(s.type, widePayload(path)); break;
    case PKG_SET_FILE_WRITE_TIME_REQUEST: c->send(s.type, itemPayload(path)); break;
    default: c->send(s.type, stringPayload(path)); break;
    }
    EXPECT_EQ(refusalOf(*c, s.type), static_cast<std::int32_t>(s.refusal));
    libchooks::beforeOpenat2 = nullptr;
    EXPECT_EQ(swaps.load(), 1) << "the operation resolved no folder below its root";
    EXPECT_EQ(treeDigest({box / "outside"}), outsideBefore);
    // The connection goes on.
    EXPECT_EQ(c->handshake("PC1", "ann", guidOf(1)), 1);
}

INSTANTIATE_TEST_SUITE_P(Server, SwapAfterGuard, ::testing::ValuesIn(kSwaps),
                         [](const auto& info) { return std::string(info.param.name); });
