/*
 * Checks how folder paths are classified and which icon names they get. Most cases run against a
 * made-up FolderIconContext, so mounts, home, user folders and the removable test come from the
 * test and not from the machine. One test calls the overload without a context under a scoped home
 * instead. The table tests start from marker values, so a call that must leave its outputs alone
 * is caught when a marker changes. The last test feeds text straight to the parser that also fills
 * the made-up context.
 */
#include <gtest/gtest.h>

#include "dataio/icons/ExtractIcon.h"
#include "platform/text/Utf.h"
#include "support/TestEnv.h"

using namespace dataio::icons;
using platform::fromUtf8;
using platform::toUtf8;

namespace {

std::u16string u(const std::string& s) { return fromUtf8(s); }

// A made-up system laid over a temp folder: its own mount points, home and user folders.
FolderIconContext fakeSystem(const testenv::TempDir& dir) {
    // The nested names bring their parents along, and the tables use home, cd and plain as folders
    // themselves. No folder called "missing" is made, here or under cd.
    for (const char* f : {"home/Documents", "home/Music", "disk", "usb", "cd/inner", "net", "plain/sub"})
        testenv::makeDirs(dir / f);
    FolderIconContext c;
    // The mounts overlap, as "/" covers the whole temp folder, so the deepest match has to win:
    // cd/missing lies under both "/" and cd and must be reported as a CD path.
    c.mounts = platform::fs::MountTable({
        {u"/", "ext4", "/dev/sda1"},
        {u(dir / "disk"), "ext4", "/dev/sdb1"},
        {u(dir / "usb"), "vfat", "/dev/sdc1"},
        {u(dir / "cd"), "iso9660", "/dev/sr0"},
        {u(dir / "net"), "cifs", "//server/share"},
    });
    c.home = u(dir / "home");
    // Documents is written through $HOME and Music as a full path with a closing slash; both must
    // match the plain paths that the icon table asks for.
    c.userDirs = parseUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_MUSIC_DIR=\"" + dir.path() + "/home/Music/\"\n",
                               c.home);
    // The mount point is captured as a string of its own because the context, and this function
    // with it, is returned to the caller.
    c.isRemovable = [usb = u(dir / "usb")](const platform::fs::MountEntry& e) { return e.mountPoint == usb; };
    return c;
}

} // namespace

TEST(ClassifyPath, StatusNameAndParent) {
    testenv::TempDir dir;
    FolderIconContext c = fakeSystem(dir);
    struct Case {
        std::u16string path;
        HRESULT status;
        bool network;
        // "keep" marks outputs that the call must not touch; network paths instead get both
        // strings cleared.
        std::u16string name, parent;
    } cases[] = {
        {u(dir / "plain/sub"), PATH_STATUS_FOLDER, false, u"sub", u(dir / "plain")},
        {u(dir / "plain/sub/"), PATH_STATUS_FOLDER, false, u"sub", u(dir / "plain")},
        {u"/", PATH_STATUS_FOLDER, false, u"/", u"/"},
        {u"\\\\pc2\\/srv/share", PATH_STATUS_FOLDER, true, u"", u""},
        {u(dir / "net/not/there"), PATH_STATUS_FOLDER, true, u"", u""},   // network paths are not looked at
        {u(dir / "cd/missing"), PATH_STATUS_CDROM, false, u"keep", u"keep"},
        {u(dir / "missing"), PATH_STATUS_MISSING, false, u"keep", u"keep"},
        {u(dir / "plain/sub/file/x"), PATH_STATUS_MISSING, false, u"keep", u"keep"},
        {u"relative/dir", PATH_STATUS_NO_DRIVE, false, u"keep", u"keep"},
        {u"", E_FAIL, false, u"keep", u"keep"},
    };
    // This makes plain/sub/file a file, so the case plain/sub/file/x asks for something below a
    // file and must come out as missing.
    testenv::writeText(dir / "plain/sub/file", "x");
    for (const Case& k : cases) {
        SCOPED_TRACE(toUtf8(k.path));
        std::u16string name = u"keep", parent = u"keep";
        // Starting from the opposite of the expected value proves that the flag is written in
        // every case, the failing ones included, unlike name and parent.
        bool network = !k.network;
        EXPECT_EQ(CExtractIcon::classifyPath(c, k.path, name, parent, network), k.status);
        EXPECT_EQ(network, k.network);
        EXPECT_EQ(name, k.name);
        EXPECT_EQ(parent, k.parent);
    }
}

TEST(FolderIconInfo, NamesForHomeUserFoldersMountsAndNetwork) {
    testenv::TempDir dir;
    FolderIconContext c = fakeSystem(dir);
    struct Case {
        std::u16string path;
        HRESULT result;
        std::u16string icon;   // "unchanged" when the record must stay as it was
    } cases[] = {
        {u(dir / "home"), S_OK, u"user-home"},
        {u(dir / "home/"), S_OK, u"user-home"},
        {u(dir / "home/Documents"), S_OK, u"folder-documents"},
        {u(dir / "home/Music"), S_OK, u"folder-music"},
        {u(dir / "disk"), S_OK, u"drive-harddisk"},
        {u"/", S_OK, u"drive-harddisk"},
        {u(dir / "usb"), S_OK, u"drive-removable-media"},
        {u(dir / "cd"), S_OK, u"media-optical"},
        {u(dir / "cd/inner"), S_OK, u"folder"},
        {u(dir / "net"), S_OK, u"folder-remote"},
        {u"\\\\pc2\\/srv/share", S_OK, u"folder-remote"},
        {u(dir / "plain"), S_OK, u"folder"},
        {u(dir / "missing"), PATH_STATUS_MISSING, u"unchanged"},
        {u(dir / "cd/missing"), PATH_STATUS_CDROM, u"unchanged"},
        {u"relative", PATH_STATUS_NO_DRIVE, u"unchanged"},
        {u"", E_FAIL, u"unchanged"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(toUtf8(k.path));
        _FOLDER_ICON icon{u"unchanged", 7};
        EXPECT_EQ(CExtractIcon::getFolderIconInfo(c, k.path, icon), k.result);
        EXPECT_EQ(icon.iconFile, k.icon);
        // Success resets the index to 0, while on any other result the 7 must survive along with
        // the old name.
        EXPECT_EQ(icon.iconIndex, k.result == S_OK ? 0 : 7);
        if (k.result == S_OK) {
            EXPECT_TRUE(CExtractIcon::isFolderIconName(icon.iconFile));
        }
    }
    EXPECT_FALSE(CExtractIcon::isFolderIconName(u"../../etc/passwd"));
    EXPECT_FALSE(CExtractIcon::isFolderIconName(u""));
}

TEST(FolderIconInfo, TheRunningSystemReadsHomeAndUserDirs) {
    testenv::ScopedHome home;
    testenv::makeDirs(home.home() + "/Docs");
    testenv::makeDirs(home.home() + "/other");
    testenv::makeDirs(home.configHome());
    testenv::writeText(home.configHome() + "/user-dirs.dirs", "# written by a tool\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    // One record serves all four calls; ASSERT_EQ on each result stops the test before a name left
    // by an earlier call could be compared.
    _FOLDER_ICON icon;
    ASSERT_EQ(CExtractIcon::getFolderIconInfo(u(home.home() + "/Docs"), icon), S_OK);
    EXPECT_EQ(icon.iconFile, u"folder-documents");
    ASSERT_EQ(CExtractIcon::getFolderIconInfo(u(home.home()), icon), S_OK);
    EXPECT_EQ(icon.iconFile, u"user-home");
    ASSERT_EQ(CExtractIcon::getFolderIconInfo(u(home.home() + "/other"), icon), S_OK);
    EXPECT_EQ(icon.iconFile, u"folder");
    ASSERT_EQ(CExtractIcon::getFolderIconInfo(u"/", icon), S_OK);
    EXPECT_EQ(icon.iconFile, u"drive-harddisk");
}

TEST(UserDirs, ParsesTheFileAsTheToolWritesIt) {
    std::string text =
        "# comment\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOWNLOAD_DIR=\"/data/downloads/\"\n"
        "XDG_TEMPLATES_DIR=\"$HOME/\"\n"              // equal to home: disabled
        "XDG_PUBLICSHARE_DIR=\"relative\"\n"          // not a path: ignored
        "XDG_VIDEOS_DIR=\"$HOMEWORK/v\"\n"            // not $HOME
        "XDG_MUSIC_DIR=\"$HOME/My\\\"Music\"\n"
        "  XDG_PICTURES_DIR = \"$HOME/Pictures\"  \n"
        "XDG_UNKNOWN_DIR=\"$HOME/x\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Docs\n";           // unterminated: ignored
    // Four of the nine entries survive, in file order: closing slashes are cut, an escaped quote
    // becomes a plain one, blanks around key and value are allowed, and an unknown key is dropped.
    auto dirs = parseUserDirs(text, u"/home/ann");
    std::vector<std::pair<std::u16string, std::u16string>> got;
    for (auto& d : dirs) got.emplace_back(d.path, d.icon);
    std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"/home/ann/Desktop", u"user-desktop"},
        {u"/data/downloads", u"folder-download"},
        {u"/home/ann/My\"Music", u"folder-music"},
        {u"/home/ann/Pictures", u"folder-pictures"},
    };
    EXPECT_EQ(got, expected);
}
