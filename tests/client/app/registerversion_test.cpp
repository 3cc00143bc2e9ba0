// RegisterVersion as the build and the package run it: the version under both products' keys of
// the machine-wide registry, which both about boxes read; installed, it finds that registry from
// where it lies, without any environment.
#include <gtest/gtest.h>

#include <unistd.h>

#include "common/ProductNames.h"
#include "platform/registry/RegistryKey.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

namespace reg = platform::registry;

namespace {

// Both products' "CurrentVersion" in the hive at `db`, "-" for one that cannot be read.
std::vector<std::u16string> versionsIn(const std::string& db) {
    testenv::ScopedEnv hklm({{"DUVA_HKLM_DB", db}});
    std::vector<std::u16string> versions;
    for (const char16_t* key : {product::kClientRegKey, product::kServerRegKey}) {
        reg::RegistryKey k;
        std::u16string text = u"-";
        if (reg::RegistryKey::open(reg::Root::LocalMachine, key, k) == 0) k.queryString(product::kCurrentVersionValue, text);
        versions.push_back(text);
    }
    return versions;
}

int run(const std::string& program, const std::vector<std::string>& args, const std::string& log,
        const std::map<std::string, std::string>& env = {}) {
    testenv::ChildProcess child;
    EXPECT_TRUE(child.start(program, args, env, log, log));
    return child.wait(60000);
}

} // namespace

TEST(RegisterVersion, WritesTheVersionUnderBothProductsKeys) {
    testenv::TempDir dir;
    ASSERT_EQ(run(testenv::binDir() + "/RegisterVersion", {"2.0.1.5"}, dir / "log", {{"DUVA_HKLM_DB", dir / "registry.db"}}), 0)
        << testenv::readText(dir / "log");
    EXPECT_EQ(versionsIn(dir / "registry.db"), (std::vector<std::u16string>{u"2.0.1.5", u"2.0.1.5"}));
}

TEST(RegisterVersion, InstalledItWritesTheRegistryOfItsPrefix) {
    // The package's layout under a prefix of the test's own: the helper in lib/duvanel beside its
    // libraries, the data folder that marks an installation.
    testenv::TempDir prefix;
    testenv::makeDirs(prefix / "usr/lib/duvanel");
    testenv::makeDirs(prefix / "usr/share/duvanel");
    const std::string bin = testenv::binDir();
    const std::string helper = prefix / "usr/lib/duvanel/RegisterVersion";
    ASSERT_EQ(::link((bin + "/RegisterVersion").c_str(), helper.c_str()), 0);
    for (const char* lib : {"libDuvaCommon.so", "libMevro.so", "libDorvik.so"})
        ASSERT_EQ(::symlink((bin + "/" + lib).c_str(), (prefix / "usr/lib/duvanel/" + lib).c_str()), 0) << lib;
    testenv::ScopedEnv none({{"DUVA_HKLM_DB", std::nullopt}});
    ASSERT_EQ(run(helper, {"2.0"}, prefix / "log"), 0) << testenv::readText(prefix / "log");
    EXPECT_EQ(versionsIn(prefix / "usr/etc/BRIMVALE/registry.db"), (std::vector<std::u16string>{u"2.0", u"2.0"}));
    EXPECT_FALSE(testenv::exists(prefix / "usr/lib/etc"));
}
