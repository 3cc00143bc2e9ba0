/*
 * Checks that the first request for a product's settings path makes the whole folder chain below
 * the data home with mode 0700 and returns that path. The first test opens a ScopedHome per
 * product, so neither can find folders made for the other. The second puts a plain file where a
 * folder belongs and expects both getters to fail with the same code.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/ResultCodes.h"
#include "common/settings/SettingsPath.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

namespace {

// Gives -1 for a missing path and for one that is no folder, a value no mode can have. The mask
// 07777 keeps the setuid, setgid and sticky bits, so an extra one fails the comparison with 0700.
int modeOf(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

TEST(SettingsPath, FirstUseCreatesEveryFolderPrivate) {
    struct Case {
        HRESULT (*get)(std::u16string&);
        const char* product;
    };
    for (const Case& c : {Case{getDuvaSettingsPath, "Duvanel"}, Case{getKRELSettingsPath, "Kestrom"}}) {
        SCOPED_TRACE(c.product);
        testenv::ScopedHome home;
        std::u16string path;
        ASSERT_EQ(c.get(path), S_OK);
        const std::string data = home.dataHome();
        EXPECT_EQ(path, platform::fromUtf8(data + "/BRIMVALE/" + c.product + "/2.0"));
        for (const std::string& folder : {home.home() + "/.local", data, data + "/BRIMVALE",
                                          data + "/BRIMVALE/" + c.product, data + "/BRIMVALE/" + c.product + "/2.0"})
            EXPECT_EQ(modeOf(folder), 0700) << folder;

        // A second call finds the folder and gives the same path.
        std::u16string again;
        EXPECT_EQ(c.get(again), S_OK);
        EXPECT_EQ(again, path);
    }
}

TEST(SettingsPath, AFileInTheWayFailsWithTheCreateCode) {
    testenv::ScopedHome home;
    testenv::makeDirs(home.dataHome());
    testenv::writeText(home.dataHome() + "/BRIMVALE", "not a folder");
    // The starting text shows that a failed call leaves its out parameter alone.
    std::u16string path = u"unchanged";
    EXPECT_EQ(getDuvaSettingsPath(path), E_SETTINGS_CREATE_FOLDER);
    EXPECT_EQ(getKRELSettingsPath(path), E_SETTINGS_CREATE_FOLDER);
    EXPECT_EQ(path, u"unchanged");
}

} // namespace
