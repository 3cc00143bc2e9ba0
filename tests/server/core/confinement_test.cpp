// Confinement: every request that names a file path, with that path inside, escaping by "..",
// by "./" and "..", through a link, by a name that differs in case only, naming a root it may
// not change, another computer's or another user's restore folder, relative and empty. Every refusal leaves the
// whole sandbox as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include "server/core/ServerFixture.h"

using namespace servertest;

namespace {

// Inside is the one variant that must be served. The others must be refused wherever pathOf gives
// them a path.
enum class Variant { Inside, DotDot, Dot, Link, Case, ShareRoot, RestoreRoot, OtherComputer, OtherUser, Relative, Empty };

// Labels for the failure trace. The switch has no default, so a compiler can warn when a new
// variant is left out.
const char* nameOf(Variant v) {
    switch (v) {
    case Variant::Inside: return "inside";
    case Variant::DotDot: return "..";
    case Variant::Dot: return "./";
    case Variant::Link: return "link out";
    case Variant::Case: return "case variant";
    case Variant::ShareRoot: return "share root";
    case Variant::RestoreRoot: return "restore root";
    case Variant::OtherComputer: return "another computer";
    case Variant::OtherUser: return "another user of the computer";
    case Variant::Relative: return "relative";
    case Variant::Empty: return "empty";
    }
    return "";
}

// One request type and how to build its paths. The leaf is chosen so that the request succeeds on
// the Inside path, which makes the path the only reason for a refusal elsewhere.
struct Kind {
    std::uint8_t type;
    const char* leaf;   // appended to the folder of the variant ("" : the folder itself)
    bool restore;       // names a place in the client's restore folder, not in a share
    bool rootIsRefused; // the share root (or the restore folder) itself is refused
};

// The leaves rely on what SetUp creates: file.txt, empty and stamp exist, while new.txt, newdir
// and copy.txt do not. A new row needs a matching entry there, and a branch in send if its payload
// is not a single string.
const Kind kKinds[] = {
    {PKG_PUT_FILE_REQUEST, "/new.txt", false, false},
    {PKG_GET_FILE_REQUEST, "/file.txt", false, false},
    {PKG_FOLDERS_REQUEST, "", false, false},
    {PKG_ITEM_LIST_REQUEST, "", false, false},
    {PKG_DELETE_ITEM_REQUEST, "/file.txt", false, true},
    {PKG_BACKUP_ITEM_REQUEST, "/file.txt", false, false},
    {PKG_CREATE_FOLDER_REQUEST, "/newdir", false, false},
    {PKG_DELETE_FOLDER_REQUEST, "/empty", false, true},
    {PKG_CHECK_FOLDER_EXIST_REQUEST, "", false, false},
    {PKG_COPY_ITEM_REQUEST, "/copy.txt", false, false},
    {PKG_SET_FILE_WRITE_TIME_REQUEST, "/file.txt", false, false},
    {PKG_DELETE_RECURSIVE_FOLDER_REQUEST, "/stamp", true, true},
    {PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST, "/stamp", true, false},
};

class Confinement : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        // Three folders of the same shape, only the first of them in the share. An escaping path
        // therefore finds a real target, and a refusal cannot be confused with a missing file.
        // Each file.txt holds the path of its own folder, which expectServed relies on.
        for (const std::string& f : {share + "/sub", box / "outside", box / "Share/sub"}) {
            testenv::makeDirs(f + "/empty");
            testenv::makeDirs(f + "/stamp");
            testenv::writeText(f + "/file.txt", f);
        }
        // By its text a path through this link lies in the share; only resolving the link shows
        // that it leads out.
        ASSERT_EQ(::symlink((box / "outside").c_str(), (share + "/escape").c_str()), 0);
        // PC1/ann is the client's own folder. The others differ from it in the computer, in the
        // case of the computer's name, or in the user.
        for (const std::string& f : {restore + "/PC1/ann/0001", restore + "/OTHER/ann/0001", restore + "/pc1/ann/0001",
                                     restore + "/PC1/bob/0001"}) {
            testenv::makeDirs(f + "/stamp");
            testenv::writeText(f + "/stamp/a.txt", f);
        }
        // Targets for the share requests, whose OtherComputer path puts the leaf directly under
        // OTHER/ann.
        testenv::makeDirs(restore + "/OTHER/ann/empty");
        testenv::writeText(restore + "/OTHER/ann/file.txt", "theirs");
        ASSERT_EQ(::symlink((box / "outside").c_str(), (restore + "/PC1/ann/link").c_str()), 0);
        // Only the lower-case share is configured, so box/Share is a foreign folder on a
        // case-sensitive file system. The trees and the configuration are ready before the server
        // starts.
        server.configure({share}, {guidOf(1)});
        server.start();
    }

    // The path of a variant, or "" where the variant does not apply to the kind.
    std::string pathOf(const Kind& k, Variant v) {
        const std::string leaf = k.leaf;
        if (!k.restore) {
            switch (v) {
            case Variant::Inside: return share + "/sub" + leaf;
            case Variant::DotDot: return share + "/../outside" + leaf;
            // With the leaf "/file.txt" this resolves to box/outside/file.txt: "." changes
            // nothing, the first ".." leaves sub and the second leaves the share.
            case Variant::Dot: return share + "/./sub/../../outside" + leaf;
            case Variant::Link: return share + "/escape" + leaf;
            case Variant::Case: return box / "Share/sub" + leaf;
            // Where a request may name the root itself, the empty result makes the test skip this
            // variant.
            case Variant::ShareRoot: return k.rootIsRefused ? share : "";
            case Variant::RestoreRoot: return "";
            case Variant::OtherComputer: return restore + "/OTHER/ann" + leaf;
            case Variant::OtherUser: return restore + "/PC1/bob" + leaf;
            case Variant::Relative: return "share/sub" + leaf;
            case Variant::Empty: return "";
            }
        }
        switch (v) {
        case Variant::Inside: return restore + "/PC1/ann/0001" + leaf;
        case Variant::DotDot: return restore + "/PC1/../OTHER/ann/0001" + leaf;
        // Resolves to OTHER/ann/0001 under the restore folder, so the path stays below the root
        // but ends with another computer.
        case Variant::Dot: return restore + "/PC1/./ann/../../OTHER/ann/0001" + leaf;
        case Variant::Link: return restore + "/PC1/ann/link" + leaf;
        case Variant::Case: return restore + "/pc1/ann/0001" + leaf;
        // A folder that exists in the share: access to a share must not open the requests meant
        // for the restore folder. The leaf is left out, as sub itself is a target.
        case Variant::ShareRoot: return share + "/sub";
        case Variant::RestoreRoot: return k.rootIsRefused ? restore : "";
        case Variant::OtherComputer: return restore + "/OTHER/ann/0001" + leaf;
        case Variant::OtherUser: return restore + "/PC1/bob/0001" + leaf;
        case Variant::Relative: return "RestorePoint/PC1/ann/0001" + leaf;
        case Variant::Empty: return "";
        }
        return "";
    }

    // Puts the path under test into the payload form of the request type. Where a request carries
    // two places, the other one is valid, so a refusal can only be about the path under test.
    void send(Client& c, std::uint8_t type, const std::string& path) {
        const std::string inside = share + "/sub/file.txt";
        std::vector<std::uint8_t> payload;
        switch (type) {
        case PKG_PUT_FILE_REQUEST:
        case PKG_GET_FILE_REQUEST: payload = widePayload(path); break;
        case PKG_BACKUP_ITEM_REQUEST:
            payload = itemPayload(path);
            // The destination of the backup lies in the client's own restore folder.
            for (auto b : stringPayload("PC1/ann/0001/p")) payload.push_back(b);
            break;
        case PKG_COPY_ITEM_REQUEST:
            // The source is valid; the path under test is the destination.
            payload = itemPayload(inside);
            for (auto b : itemPayload(path)) payload.push_back(b);
            break;
        case PKG_DELETE_ITEM_REQUEST:
        case PKG_CREATE_FOLDER_REQUEST:
        case PKG_DELETE_FOLDER_REQUEST:
        case PKG_SET_FILE_WRITE_TIME_REQUEST: payload = itemPayload(path, type == PKG_DELETE_FOLDER_REQUEST ? 1 : 0); break;
        default: payload = stringPayload(path); break;
        }
        c.send(type, payload);
    }

    // Refusals take three forms: an empty list for an empty folder path, the answer 0 from the
    // folder check, and an error report with E_ACCESSDENIED for the rest. The variant matters for
    // the first form alone.
    void expectRefused(Client& c, std::uint8_t type, Variant v) {
        if (type == PKG_FOLDERS_REQUEST && v == Variant::Empty) {
            // An empty path lists nothing.
            Reply r = c.read();
            EXPECT_EQ(r.type, PKG_FOLDERS_REPLY);
            EXPECT_TRUE(r.payload.empty());
            return;
        }
        // The folder check reports a forbidden folder with 0 instead of an error. The check in the
        // restore folder does not share this and falls through to the error below.
        if (type == PKG_CHECK_FOLDER_EXIST_REQUEST) {
            Reply r = c.read();
            EXPECT_EQ(r.type, PKG_LOCK_SHARE_FOLDER_REPLY);
            EXPECT_EQ(int32At(r.payload), 0);
            return;
        }
        EXPECT_EQ(refusalOf(c, type), static_cast<std::int32_t>(E_ACCESSDENIED));
    }

    void expectServed(Client& c, std::uint8_t type) {
        if (type == PKG_PUT_FILE_REQUEST) {
            ASSERT_EQ(c.readWord(), 0);
            // The size goes first as five bytes, low byte first: 2, matching the two bytes sent
            // after the server's next word.
            c.sendRaw(testenv::hexBytes("02 00 00 00 00"));
            ASSERT_EQ(c.readWord(), 0);
            c.sendRaw({'u', 'p'});
            EXPECT_EQ(c.readWord(), 5);
            EXPECT_EQ(testenv::readText(share + "/sub/new.txt"), "up");
            return;
        }
        if (type == PKG_GET_FILE_REQUEST) {
            ASSERT_EQ(c.readWord(), 0);
            // SetUp wrote the folder's path into the file, so the body also proves which of the
            // equally named files was sent.
            const std::string content = share + "/sub";
            auto size = nettest::readBytes(c.fd(), 5);
            ASSERT_EQ(size.size(), 5u);
            // Compares the low byte of the size only, so the path of the folder has to stay
            // shorter than 256 bytes.
            EXPECT_EQ(size[0], content.size());
            auto body = nettest::readBytes(c.fd(), content.size());
            EXPECT_EQ(std::string(body.begin(), body.end()), content);
            c.sendWord(5);
            return;
        }
        Reply r = c.read();
        ASSERT_TRUE(r.ok);
        // For the remaining types any reply other than an error report counts as served; the two
        // existence checks must also answer 1.
        EXPECT_NE(r.type, PKG_ERROR_REPORT) << std::hex << r.code();
        if (type == PKG_CHECK_FOLDER_EXIST_REQUEST || type == PKG_CHECK_RESTORE_FOLDER_EXIST_REQUEST) {
            EXPECT_EQ(int32At(r.payload), 1);
        }
    }

    // Includes the server's temp folder, so a temporary file left behind by a refused request
    // shows as well.
    std::string digest() { return treeDigest({box.path(), restore, server.tempFolder()}); }

    // The order matters: share is built from box, and restore asks server, so each has to be
    // declared after what it reads.
    testenv::TempDir box;
    std::string share = box / "share";
    ServerHarness server;
    std::string restore = server.restoreRoot();
};

} // namespace

TEST_P(Confinement, EveryPathOutsideItsPlacesIsRefusedAndNothingChanges) {
    const Kind k = GetParam();
    // One connection carries all the requests, so the server also has to keep the exchange in step
    // after every refusal.
    auto c = server.accepted();
    const std::string before = digest();
    for (Variant v : {Variant::DotDot, Variant::Dot, Variant::Link, Variant::Case, Variant::ShareRoot,
                      Variant::RestoreRoot, Variant::OtherComputer, Variant::OtherUser, Variant::Relative,
                      Variant::Empty}) {
        const std::string path = pathOf(k, v);
        // An empty path means that the variant does not apply, except for Empty, where it is the
        // case itself.
        if (path.empty() && v != Variant::Empty) continue;
        SCOPED_TRACE(testing::Message() << nameOf(v) << ": " << path);
        send(*c, k.type, path);
        expectRefused(*c, k.type, v);
    }
    if (k.type == PKG_BACKUP_ITEM_REQUEST) {
        // The saved copy may go to the client's own restore folder only.
        for (const char* name : {"OTHER/ann/0001/p", "PC1/bob/0001/p", "PC1/../OTHER/p", "../PC1/p", "/PC1/p", ""}) {
            SCOPED_TRACE(name);
            auto payload = itemPayload(share + "/sub/file.txt");
            for (auto b : stringPayload(name)) payload.push_back(b);
            c->send(k.type, payload);
            // The variant passed here only selects the ordinary error report in expectRefused.
            expectRefused(*c, k.type, Variant::OtherComputer);
        }
    }
    if (k.type == PKG_COPY_ITEM_REQUEST) {
        // Nor may a copy come from outside.
        auto payload = itemPayload(box / "outside/file.txt");
        // The destination is allowed, which leaves the source as the only ground for refusal.
        for (auto b : itemPayload(share + "/sub/copy.txt")) payload.push_back(b);
        c->send(k.type, payload);
        expectRefused(*c, k.type, Variant::DotDot);
    }
    // Compared before the Inside request, which may change the tree rightly.
    EXPECT_EQ(digest(), before);
    SCOPED_TRACE("inside");
    // The counter-check on the same connection: a server that refused everything would pass the
    // loop above but fail here.
    send(*c, k.type, pathOf(k, Variant::Inside));
    expectServed(*c, k.type);
}

// Test names must be unique and may hold letters and digits only, so each request type can stand
// in the table once.
INSTANTIATE_TEST_SUITE_P(Requests, Confinement, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return "Type" + std::to_string(info.param.type); });
