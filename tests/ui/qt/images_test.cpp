// The embedded images and the icon lookup's drawing half.
#include <gtest/gtest.h>


#include <cstring>

#include "platform/text/Utf.h"
#include "support/TestEnv.h"
#include "support/qt/QtUi.h"
#include "dataio/icons/ExtractIcon.h"
#include "ui/qt/IconLoader.h"
#include "ui/qt/Skins.h"

// Checks that embedded pictures load by kind and id or by name, and that the icon lookups settle
// on the expected one. Lookups are judged by pixels: what CIconLoader returns is set against
// iconByName for the expected name at the same size. Status and picture are checked separately,
// because a lookup can report a missing path and still fill in the folder icon. The path test
// replaces HOME, which decides between the home icon and the plain folder.
DUVA_QT_UI_TESTS();

using namespace ui::qt;

TEST(Skins, EveryImageOfTheTableIsEmbeddedAtItsDocumentedSize) {
    for (const SkinEntry& e : kSkinTable) {
        const QImage img = loadSkin(e.kind, e.id);
        ASSERT_FALSE(img.isNull()) << e.id;
        EXPECT_EQ(img.size(), QSize(e.width, e.height)) << e.id;
        // Something is drawn: not one flat colour.
        const QColor first = img.pixelColor(0, 0);
        // One pixel unlike the top left one is enough, and both loops stop there.
        bool varied = false;
        for (int y = 0; y < img.height() && !varied; ++y)
            for (int x = 0; x < img.width() && !varied; ++x) varied = img.pixelColor(x, y) != first;
        EXPECT_TRUE(varied) << e.id;
    }
    EXPECT_TRUE(loadSkin(SkinKind::Png, 130).isNull());  // 130 is a bitmap
    EXPECT_TRUE(loadSkin(SkinKind::Bitmap, 4242).isNull());
}

TEST(Skins, TheBuiltInIconsAreExactlyTheFolderNamesTheNetworkAndTheGenericFile) {
    const char* candidates[] = {"folder", "user-home", "drive-harddisk", "drive-removable-media", "media-optical",
                                "folder-remote", "user-desktop", "folder-documents", "folder-download", "folder-music",
                                "folder-pictures", "folder-publicshare", "folder-templates", "folder-videos",
                                "network-workgroup", "computer", "text-x-generic", "../folder", "folder.png", ""};
    for (const char* name : candidates) {
        // The names are plain ASCII, so widening them char by char gives valid UTF-16. The
        // built-in set must be what isFolderIconName accepts plus the two names added here.
        const bool accepted = CExtractIcon::isFolderIconName(std::u16string(name, name + std::strlen(name))) ||
                              std::string_view(name) == "network-workgroup" || std::string_view(name) == "text-x-generic";
        EXPECT_EQ(hasBuiltInIcon(name), accepted) << name;
        // Loading must agree with hasBuiltInIcon: a refused name gives a null image, not a
        // substitute.
        const QImage icon = loadBuiltInIcon(name);
        EXPECT_EQ(!icon.isNull(), accepted) << name;
        if (accepted) {
            EXPECT_EQ(icon.size(), QSize(kBuiltInIconSize, kBuiltInIconSize)) << name;
        }
    }
}

namespace {
// QImage equality also depends on the pixel format, so both sides are brought to the same one
// first.
QImage pixels(const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_ARGB32); }
QImage builtIn(const char* name, int size) { return pixels(CIconLoader::iconByName(name, size)); }
} // namespace

TEST(IconLoader, RecordsNameOnlyFolderIconsAnythingElseShowsTheFolder) {
    struct Case {
        const char16_t* record;
        const char* shows;
    } cases[] = {
        {u"folder-music", "folder-music"},
        {u"drive-harddisk", "drive-harddisk"},
        {u"/etc/passwd", "folder"},               // a file to load: never
        {u"../../icons/folder-music", "folder"},
        {u"network-workgroup", "folder"},         // not a folder icon a peer gives
        {u"", "folder"},
    };
    for (const Case& c : cases) {
        QPixmap large, small;
        // A record that is not accepted is no error: the call still returns S_OK and shows the
        // folder.
        ASSERT_EQ(CIconLoader::getIconByInfo(_FOLDER_ICON{c.record, 0}, large, &small, 48, 16), S_OK);
        EXPECT_EQ(pixels(large), builtIn(c.shows, 48)) << c.shows;
        EXPECT_EQ(small.size(), QSize(16, 16));
    }
    // Without this difference the comparisons above would prove nothing, as a loader that showed
    // the folder for every record would pass too.
    EXPECT_NE(builtIn("folder-music", 48), builtIn("folder", 48));
    QPixmap byIndex;
    ASSERT_EQ(CIconLoader::getIconByIndex(byIndex, 48), S_OK);
    EXPECT_EQ(pixels(byIndex), builtIn("folder", 48));
}

TEST(IconLoader, PathsByTheirStatusAndTheChainEndsAtTheFolder) {
    testenv::ScopedHome home;
    QPixmap large;
    // An empty path is the one case here that leaves the pixmap unset. The calls below fill it
    // even when their status is not S_OK.
    EXPECT_EQ(CIconLoader::extractIcon(u"", large, nullptr, 32, 16), E_FAIL);
    EXPECT_TRUE(large.isNull());

    const std::u16string missing = platform::fromUtf8(home.home() + "/no such folder");
    EXPECT_EQ(CIconLoader::extractIcon(missing, large, nullptr, 32, 16), PATH_STATUS_MISSING);
    EXPECT_EQ(pixels(large), builtIn("folder", 32));

    EXPECT_EQ(CIconLoader::extractIcon(u"relative/path", large, nullptr, 32, 16), PATH_STATUS_NO_DRIVE);
    EXPECT_EQ(pixels(large), builtIn("folder", 32));

    // Unescaped, the path reads \\pc2\/srv/share: a computer name followed by a path on that
    // computer. It gets the network icon.
    EXPECT_EQ(CIconLoader::extractIcon(u"\\\\pc2\\/srv/share", large, nullptr, 32, 16), S_OK);
    EXPECT_EQ(pixels(large), builtIn("network-workgroup", 32));

    EXPECT_EQ(CIconLoader::extractIcon(platform::fromUtf8(home.home()), large, nullptr, 32, 16), S_OK);
    EXPECT_EQ(pixels(large), builtIn("user-home", 32));

    // The last resort: the home folder's icon; without a home, the built-in folder.
    EXPECT_EQ(CIconLoader::getDefaultIcon(u"/x", large, nullptr, 32, 16), S_OK);
    EXPECT_EQ(pixels(large), builtIn("user-home", 32));
    // Declared after home, so it is undone first and HOME is back before ScopedHome cleans up. The
    // path stays the same in both calls, so only the missing HOME changes the icon.
    testenv::ScopedEnv noHome({{"HOME", std::nullopt}});
    EXPECT_EQ(CIconLoader::getDefaultIcon(u"/x", large, nullptr, 32, 16), S_OK);
    EXPECT_EQ(pixels(large), builtIn("folder", 32));
}
