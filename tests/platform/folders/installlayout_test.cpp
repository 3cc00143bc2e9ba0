// Where a program finds its files: beside itself in a build tree, under the prefix once installed.
#include <gtest/gtest.h>

#include "platform/folders/InstallLayout.h"
#include "platform/folders/KnownFolders.h"
#include "support/TestEnv.h"

using namespace platform;

TEST(InstallLayout, ABuildTreeKeepsEverythingBesideThePrograms) {
    testenv::TempDir dir;
    testenv::makeDirs(dir / "build/bin");
    // A bin folder is no installation by itself: without the product's data folder beside it,
    // it is a build tree's.
    const InstallLayout layout = installLayoutOf(dir / "build/bin");
    EXPECT_FALSE(layout.installed);
    EXPECT_EQ(layout.data, dir / "build/bin");
    EXPECT_EQ(layout.libraries, dir / "build/bin");
    EXPECT_EQ(layout.logSettings, dir / "build/bin");
    EXPECT_EQ(layout.machine, dir / "build/etc/BRIMVALE");
}

TEST(InstallLayout, AnInstalledProgramOrHelperReadsFromItsPrefix) {
    testenv::TempDir dir;
    testenv::makeDirs(dir / "opt/duva/share/duvanel/UIStrings");
    testenv::makeDirs(dir / "opt/duva/bin");
    testenv::makeDirs(dir / "opt/duva/lib/duvanel");
    for (const std::string& folder : {dir / "opt/duva/bin", dir / "opt/duva/lib/duvanel"}) {
        const InstallLayout layout = installLayoutOf(folder);
        EXPECT_TRUE(layout.installed) << folder;
        EXPECT_EQ(layout.data, dir / "opt/duva/share/duvanel") << folder;
        EXPECT_EQ(layout.libraries, dir / "opt/duva/lib/duvanel") << folder;
        EXPECT_EQ(layout.machine, dir / "opt/duva/etc/BRIMVALE") << folder;
        EXPECT_EQ(layout.logSettings, dir / "opt/duva/etc/BRIMVALE") << folder;
    }
    // Another folder of the same prefix is no program folder of the product.
    EXPECT_FALSE(installLayoutOf(dir / "opt/duva/lib").installed);
}

TEST(InstallLayout, UnderUsrTheMachineWideFilesLieInEtc) {
    struct Case {
        const char* prefix;
        const char* data;
        const char* machine;
    } cases[] = {
        {"/usr", "/usr/share/duvanel", "/etc/BRIMVALE"},
        {"/usr/local", "/usr/local/share/duvanel", "/usr/local/etc/BRIMVALE"},
        {"", "/share/duvanel", "/etc/BRIMVALE"},
    };
    for (const Case& c : cases) {
        const InstallLayout layout = installedLayout(c.prefix);
        EXPECT_EQ(layout.data, c.data) << c.prefix;
        EXPECT_EQ(layout.machine, c.machine) << c.prefix;
        EXPECT_EQ(layout.logSettings, c.machine) << c.prefix;
    }
}

TEST(InstallLayout, TheRunningTestIsABuildTreeProgram) {
    const InstallLayout& layout = installLayout();
    EXPECT_FALSE(layout.installed);
    EXPECT_EQ(layout.data, programFolder());
}
