// The clean-up tool, run in a temporary root with accounts of its own.
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "cleanup/Sweepro.h"
#include "platform/registry/RegistryKey.h"
#include "support/TestEnv.h"

using platform::registry::RegistryKey;
using platform::registry::Root;

namespace {

const std::u16string kClient = kSweeproClientArgument;
const std::u16string kServer = kSweeproServerArgument;

// Every entry below `dir`: its kind and its contents or link target.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    // Keyed by full path and sorted by the map, so two snapshots can be compared with == whatever
    // order the folder is read in.
    std::map<std::string, std::string> out;
    DIR* d = ::opendir(dir.c_str());
    // A folder that is missing or can't be opened gives an empty snapshot, not a failure.
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string p = dir + "/" + n;
        struct stat st{};
        ::lstat(p.c_str(), &st);
        // lstat describes the link itself, so a link to a folder is recorded by its target and not
        // walked into.
        if (S_ISLNK(st.st_mode)) {
            char buf[4096];
            ssize_t len = ::readlink(p.c_str(), buf, sizeof buf);
            // readlink writes no terminator, so the length it returns must bound the text; a
            // failure leaves the target empty.
            out[p] = "link " + std::string(buf, len > 0 ? static_cast<std::size_t>(len) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            out[p] = "dir";
            for (auto& kv : snapshot(p)) out.insert(kv);
        } else {
            out[p] = "file " + testenv::readText(p);
        }
    }
    ::closedir(d);
    return out;
}

// A machine in a temp folder: /etc/passwd and homes below it.
class FakeMachine {
public:
    testenv::TempDir root;

    // The account file exists from the start, if empty, so that only a test that asks for it meets
    // a missing one.
    FakeMachine() { testenv::makeDirs(root / "etc"); testenv::writeText(passwd(), ""); }
    std::string passwd() const { return root / "etc/passwd"; }
    SweeproEnvironment env() const { return {passwd(), root.path()}; }
    std::string home(const std::string& name) const { return root / ("home/" + name); }
    std::string config(const std::string& name) const { return home(name) + "/.config"; }
    std::string product(const std::string& name, const std::string& word) const {
        return home(name) + "/.local/share/BRIMVALE/" + word + "/2.0";
    }

    // Adds one line and writes the whole file again. The call ("alice", 0) gives
    // "alice:x:0:0:alice:/home/alice:/bin/sh", a path that the tests expect to be taken below the
    // temporary root. The home itself is not created here; profile or the test does that.
    void account(const std::string& name, unsigned uid, const std::string& homeText = "") {
        lines_ += name + ":x:" + std::to_string(uid) + ":" + std::to_string(uid) + ":" + name + ":" +
                  (homeText.empty() ? "/home/" + name : homeText) + ":/bin/sh\n";
        testenv::writeText(passwd(), lines_);
    }
    // Restore points and settings of both products, and their keys with some beside them.
    void profile(const std::string& name) {
        // Both products are filled alike, so a sweep of one can be checked for leaving the other
        // alone.
        for (const char* word : {"Duvanel", "Kestrom"}) {
            std::string p = product(name, word);
            testenv::makeDirs(p + "/RestorePoint/0001/2024013113450700815/sub");
            testenv::writeText(p + "/RestorePoint/0001/2024013113450700815/sub/a.txt", "a");
            testenv::writeText(p + "/RestorePoint/0001/2024013113450700815.REP", "rep");
            testenv::makeDirs(p + "/Tasks");
            testenv::writeText(p + "/Tasks/1.tsk", "task");
            // Stored as "Brimvale" but looked up as "BRIMVALE" by the tests, which rely on key
            // names matching in either letter case.
            setKey(name, u"Software\\Brimvale\\" + word16(word) + u"\\RestorePoint");
            setKey(name, u"Software\\Brimvale\\" + word16(word) + u"\\Sub\\Deeper\\Deepest");
        }
        // The same last name under another parent must survive a sweep, which shows up a deletion
        // that goes by the last name alone.
        setKey(name, u"Software\\Other\\Duvanel");
    }
    void setKey(const std::string& name, const std::u16string& path) const {
        // The current user's hive is found through this variable, so each account gets its own.
        // The key is declared after it and is therefore destroyed first, while the variable still
        // points to this hive.
        testenv::ScopedEnv e({{"XDG_CONFIG_HOME", config(name)}});
        RegistryKey k;
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes
        // on.
        ASSERT_EQ(RegistryKey::create(Root::CurrentUser, path, k), 0u);
        ASSERT_EQ(k.setDword(u"v", 1), 0u);
    }
    bool hasKey(const std::string& name, const std::u16string& path) const {
        testenv::ScopedEnv e({{"XDG_CONFIG_HOME", config(name)}});
        RegistryKey k;
        return RegistryKey::open(Root::CurrentUser, path, k) == 0;
    }
    // Widens char by char, which is right for ASCII names only.
    static std::u16string word16(const char* w) { return std::u16string(w, w + std::strlen(w)); }

private:
    std::string lines_;
};

struct Outcome {
    int code;
    std::string out, err;
};

// Both streams are captured around the run alone, so the texts a test compares hold nothing from
// its own setup.
Outcome sweep(const std::vector<std::u16string>& args, const SweeproEnvironment& env) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = runSweepro(args, env);
    Outcome r{code, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    return r;
}

// The argument must match exactly: another letter case, a trailing separator or forward slashes
// end with 1, and then the whole tree must be as before. A success must change something, so a
// sweep that accepts the argument and does nothing fails too.
TEST(Sweepro, ArgumentTable) {
    struct Case {
        const char* name;
        std::vector<std::u16string> args;
        int code;
    } cases[] = {
        {"none", {}, 1},
        {"client", {kClient}, 0},
        {"server", {kServer}, 0},
        {"client in other letter case", {u"\\brimvale\\duvanel\\2.0\\restorepoint"}, 1},
        {"client with a trailing separator", {kClient + u"\\"}, 1},
        {"the folder in our own spelling", {u"/BRIMVALE/Duvanel/2.0/RestorePoint"}, 1},
    };
    for (const auto& c : cases) {
        // Each case gets a new machine, because a successful sweep uses up the profile.
        FakeMachine m;
        m.account("alice", 0);
        m.profile("alice");
        auto before = snapshot(m.root.path());
        Outcome r = sweep(c.args, m.env());
        EXPECT_EQ(r.code, c.code) << c.name;
        if (c.code == 1) {
            EXPECT_EQ(snapshot(m.root.path()), before) << c.name << ": touched something";
        } else {
            EXPECT_NE(snapshot(m.root.path()), before) << c.name << ": deleted nothing";
        }
    }
}

TEST(Sweepro, OnlyTheChosenProductsKeysAndRestorePointsGo) {
    // The two products swap roles, so each is once the one removed and once the one that must
    // stay. Two accounts show that the sweep does not end after the first.
    struct Side {
        std::u16string arg;
        const char* gone;
        const char* kept;
    } sides[] = {{kClient, "Duvanel", "Kestrom"}, {kServer, "Kestrom", "Duvanel"}};
    for (const auto& side : sides) {
        FakeMachine m;
        for (const char* name : {"alice", "bob"}) {
            m.account(name, 0);
            m.profile(name);
        }
        Outcome r = sweep({side.arg}, m.env());
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        for (const char* name : {"alice", "bob"}) {
            std::u16string gone = FakeMachine::word16(side.gone), kept = FakeMachine::word16(side.kept);
            // This key still had nested subkeys, so the deletion has to take the whole branch with
            // it.
            EXPECT_FALSE(m.hasKey(name, u"Software\\BRIMVALE\\" + gone)) << name;
            // The parent key is shared by both products and has to outlive either one.
            EXPECT_TRUE(m.hasKey(name, u"Software\\BRIMVALE")) << name;
            EXPECT_TRUE(m.hasKey(name, u"Software\\BRIMVALE\\" + kept + u"\\Sub\\Deeper\\Deepest")) << name;
            EXPECT_TRUE(m.hasKey(name, u"Software\\Other\\Duvanel")) << name;
            EXPECT_FALSE(testenv::exists(m.product(name, side.gone) + "/RestorePoint")) << name;
            // Only the restore points go from the product's folder; the tasks beside them stay.
            EXPECT_EQ(testenv::readText(m.product(name, side.gone) + "/Tasks/1.tsk"), "task") << name;
            EXPECT_TRUE(testenv::exists(m.product(name, side.kept) + "/RestorePoint/0001/2024013113450700815/sub/a.txt"))
                << name;
        }
    }
}

TEST(Sweepro, NothingThereIsNoFailure) {
    FakeMachine m;
    m.account("alice", 0);  // a hive without the product's key, no restore points
    m.setKey("alice", u"Software\\Other");
    m.account("daemon", 0, "/nonexistent");  // no home at all
    // With "/" as home, the temporary root itself is the home, and it holds nothing of the
    // product.
    m.account("root", 0, "/");
    Outcome r = sweep({kClient}, m.env());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "") << "nothing to remove is nothing to tell";
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(m.hasKey("alice", u"Software\\Other"));
}

TEST(Sweepro, UnreadableAccountsEndWithOne) {
    FakeMachine m;
    m.account("alice", 0);
    m.profile("alice");
    // Alice has a full profile, so an unchanged tree means that nothing was deleted, not that
    // there was nothing to delete.
    auto before = snapshot(m.root.path());
    SweeproEnvironment env = m.env();
    env.passwdFile = m.root / "etc/missing";
    Outcome r = sweep({kClient}, env);
    EXPECT_EQ(r.code, 1);
    // The whole output is compared: the error has to appear exactly twice, with nothing else
    // beside it.
    EXPECT_EQ(r.out, "Error: 2\nError: 2\n");
    EXPECT_EQ(snapshot(m.root.path()), before);
}

TEST(Sweepro, AHiveInUseIsLeftAlone) {
    FakeMachine m;
    for (const char* name : {"alice", "bob"}) {
        m.account(name, 0);
        m.profile(name);
    }
    // Bob is logged on: a program of his has his registry open.
    testenv::ScopedEnv e({{"XDG_CONFIG_HOME", m.config("bob")}});
    RegistryKey open;
    // The open key is "Software", not the product's own: one open key anywhere in the hive is
    // enough to keep the sweep out of it.
    ASSERT_EQ(RegistryKey::open(Root::CurrentUser, u"Software", open), 0u);
    Outcome r = sweep({kClient}, m.env());
    // Held until the sweep is over; closed any sooner, bob's hive would no longer be in use and
    // the test would prove nothing.
    open.close();

    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(m.hasKey("alice", u"Software\\BRIMVALE\\Duvanel"));
    EXPECT_TRUE(m.hasKey("bob", u"Software\\BRIMVALE\\Duvanel\\Sub\\Deeper\\Deepest"));
    // 32 is the Windows number for a sharing violation. It is reported with the path of the hive,
    // while the exit code stays 0.
    EXPECT_NE(r.err.find(m.config("bob") + "/BRIMVALE/registry.db (error 32)"), std::string::npos) << r.err;
    // His restore points are files of his, and go.
    EXPECT_FALSE(testenv::exists(m.product("bob", "Duvanel") + "/RestorePoint"));
}

TEST(Sweepro, LinksAreNeverFollowed) {
    FakeMachine m;
    testenv::TempDir outside;
    testenv::makeDirs(outside / "victim/deep");
    testenv::writeText(outside / "victim/deep/keep.txt", "keep");
    testenv::writeText(outside / "file.txt", "keep");
    // Repeats the layout expected below .local, so that following carol's link would lead straight
    // to restore points that could be deleted.
    testenv::makeDirs(outside / "local/share/BRIMVALE/Duvanel/2.0/RestorePoint/0001");
    testenv::writeText(outside / "local/share/BRIMVALE/Duvanel/2.0/RestorePoint/0001/x", "keep");

    // alice: the restore-point folder itself is a link.
    m.account("alice", 0);
    testenv::makeDirs(m.product("alice", "Duvanel"));
    ASSERT_EQ(::symlink((outside / "victim").c_str(), (m.product("alice", "Duvanel") + "/RestorePoint").c_str()), 0);
    // bob: links inside the restore points.
    m.account("bob", 0);
    m.profile("bob");
    std::string bobPoints = m.product("bob", "Duvanel") + "/RestorePoint";
    // One link to a folder and one to a file, as a recursive deletion may treat them differently:
    // both have to be removed as links, with their targets untouched.
    ASSERT_EQ(::symlink((outside / "victim").c_str(), (bobPoints + "/0002").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "file.txt").c_str(), (bobPoints + "/0001/link.txt").c_str()), 0);
    // carol: a folder on the way is a link.
    m.account("carol", 0);
    testenv::makeDirs(m.home("carol"));
    ASSERT_EQ(::symlink((outside / "local").c_str(), (m.home("carol") + "/.local").c_str()), 0);
    // dave: the way to his registry is a link to another hive with the product's key.
    m.account("dave", 0);
    testenv::makeDirs(m.home("dave"));
    {
        // Makes a real hive with the product's key outside the root, so that following dave's link
        // would find something to delete.
        testenv::ScopedEnv e({{"XDG_CONFIG_HOME", outside / "config"}});
        RegistryKey k;
        ASSERT_EQ(RegistryKey::create(Root::CurrentUser, u"Software\\BRIMVALE\\Duvanel", k), 0u);
    }
    ASSERT_EQ(::symlink((outside / "config").c_str(), m.config("dave").c_str()), 0);
    // eve: a home that climbs out of the root.
    m.account("eve", 0, "/../../" + outside.path().substr(1) + "/victim");

    // Taken after the outside hive is made; any earlier and the hive's own files would show up as
    // a change.
    auto before = snapshot(outside.path());
    Outcome r = sweep({kClient}, m.env());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(snapshot(outside.path()), before);
    {
        testenv::ScopedEnv e({{"XDG_CONFIG_HOME", outside / "config"}});
        RegistryKey k;
        // Beyond the equal file contents, the outside hive must still open and hold the product's
        // key.
        EXPECT_EQ(RegistryKey::open(Root::CurrentUser, u"Software\\BRIMVALE\\Duvanel", k), 0u);
    }
    // The links themselves were in the product's folder and went with it.
    EXPECT_FALSE(testenv::exists(m.product("alice", "Duvanel") + "/RestorePoint"));
    EXPECT_FALSE(testenv::exists(bobPoints));
    EXPECT_TRUE(testenv::exists(m.home("carol") + "/.local"));
    // What could not be reached is told, not silently passed over.
    EXPECT_NE(r.err.find(m.home("carol")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(m.config("dave")), std::string::npos) << r.err;
    // Eve is looked for by account name, since her home is not a path below the root.
    EXPECT_NE(r.err.find("eve"), std::string::npos) << r.err;
}

TEST(Sweepro, DeletesWithTheAccountsOwnRights) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
    FakeMachine m;
    // The sweep works with carol's rights, so other accounts need a way through the temporary
    // root; without it nothing of hers could be reached.
    ASSERT_EQ(::chmod(m.root.path().c_str(), 0755), 0);
    m.account("carol", 65534);
    m.profile("carol");
    std::string points = m.product("carol", "Duvanel") + "/RestorePoint";
    // Runs before the pinned folder is made, which therefore stays root's while everything else
    // below home, the hive included, becomes carol's.
    ASSERT_EQ(::system(("chown -R 65534:65534 '" + m.root.path() + "/home'").c_str()), 0);
    // A folder inside carol's restore points that only root may change.
    testenv::makeDirs(points + "/pinned");
    testenv::writeText(points + "/pinned/root.txt", "root");
    // With 0755 carol can list the folder and read the file but not remove it, because deleting
    // needs write permission on the folder.
    ASSERT_EQ(::chmod((points + "/pinned").c_str(), 0755), 0);

    Outcome r = sweep({kClient}, m.env());
    EXPECT_EQ(r.code, 0);  // an uninstall goes on
    EXPECT_EQ(testenv::readText(points + "/pinned/root.txt"), "root");
    // One entry that can't be deleted must not stop the rest: the folder beside it and the
    // registry key still go.
    EXPECT_FALSE(testenv::exists(points + "/0001"));
    EXPECT_FALSE(m.hasKey("carol", u"Software\\BRIMVALE\\Duvanel"));
    // 5 is the Windows number for access denied, reported with the full path of the file that
    // stayed.
    EXPECT_NE(r.err.find(points + "/pinned/root.txt (error 5)"), std::string::npos) << r.err;
}

} // namespace
