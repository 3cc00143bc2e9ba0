// The folder browser's logic over in-memory controls: the tree listed lazily and once, what
// each type lets be chosen, the chosen path, and the folder chooser over a real folder tree
// with a mount table of the test's own.
#include <unistd.h>

#include "ClientTestSupport.h"
#include "ui/core/BrowserIds.h"
#include "ui/core/FolderBrowserModel.h"
#include "ui/core/LocalFolderSource.h"
#include "platform/fs/FileInfo.h"
#include "ui/core/FakeDialogItems.h"

using namespace clienttest;
using namespace browser_dialog;
namespace pw = platform::window;

namespace {

// hasSub is set apart from children, so a folder can claim sub-folders that it does not bring
// along. The model then has to list them when the node is expanded.
_DUVA_FOLDER_ITEM folder(const char16_t* name, std::int32_t kind, bool hasSub, std::list<_DUVA_FOLDER_ITEM> children = {}) {
    _DUVA_FOLDER_ITEM f;
    f.name = name;
    f.folderKind = kind;
    f.hasSubFolders = hasSub ? 1 : 0;
    f.icon = {u"folder", 0};
    f.children = std::move(children);
    return f;
}

// Two mail stores; Inbox has sub-folders, listed when asked.
class CannedMailSource : public IFolderSource {
public:
    // Each path the model had listed, in order. The tests use it to prove that a folder is listed
    // once and under the right path.
    std::vector<std::u16string> asked;
    HRESULT listRoots(FolderItemList& roots) override {
        roots.push_back(folder(u"Mailbox", 6, true, {folder(u"Inbox", 2, true), folder(u"Sent Items", 4, false)}));
        roots.push_back(folder(u"Archive", 6, true, {}));
        return S_OK;
    }
    // Answers the same two folders for every path. Projects claims sub-folders and Old does not,
    // so both the placeholder and its absence can be seen one level down.
    HRESULT listSubFolders(const std::u16string& path, FolderItemList& folders) override {
        asked.push_back(path);
        folders.push_back(folder(u"Projects", 7, true));
        folders.push_back(folder(u"Old", 7, false));
        return S_OK;
    }
    // The model builds its paths through this, so the expected mail paths have backslashes.
    std::u16string join(const std::u16string& parent, const std::u16string& name) const override {
        return parent + u'\\' + name;
    }
};

// The local file system, counting the listings below the top level.
class CountingLocalSource : public LocalFolderSource {
public:
    using LocalFolderSource::LocalFolderSource;
    std::vector<std::u16string> asked;
    HRESULT listSubFolders(const std::u16string& path, FolderItemList& folders) override {
        // The base class may list sub-folders itself while it builds the roots. Such calls are
        // left out, so asked holds only what expanding a node caused.
        if (listingRoots_ == 0) asked.push_back(path);
        return LocalFolderSource::listSubFolders(path, folders);
    }
    HRESULT listRoots(FolderItemList& roots) override {
        // Raised around the base call only, and lowered again whatever it returns, so later
        // listings are recorded.
        ++listingRoots_;
        HRESULT hr = LocalFolderSource::listRoots(roots);
        --listingRoots_;
        return hr;
    }

private:
    int listingRoots_ = 0;
};

// The node stays owned by its parent. The result is null when no child has the text, and most
// callers use it unchecked, so a missing folder would crash the test rather than fail it.
FolderNode* child(const FolderNode& parent, const std::u16string& text) {
    for (const auto& c : parent.children)
        if (c->text == text) return c.get();
    return nullptr;
}

// Shows a placeholder under a fixed name, so that one comparison covers both the folders and
// whether a node still waits to be listed.
std::vector<std::u16string> texts(const FolderNode& parent) {
    std::vector<std::u16string> out;
    for (const auto& c : parent.children) out.push_back(c->placeholder ? u"<placeholder>" : c->text);
    return out;
}

class BrowserTest : public ::testing::Test {
protected:
    clienttest::EnglishUiFile english;
    clienttest::ScriptedPrompt prompt;
    FakeDialogItems items;
};

} // namespace

TEST_F(BrowserTest, LocalMailListsTheStoresAndLetsOnlyTheirFoldersBeChosen) {
    CannedMailSource source;
    FolderBrowserModel model(items, pw::WindowHandle{}, platform::fs::MountTable{});
    model.setType(BROWSER_LOCAL_MAIL);
    model.setSource(&source);
    ASSERT_EQ(model.initUI(), S_OK);
    // The model adds the colon; the text in the UI file has none.
    EXPECT_EQ(u8(items.itemText(IDC_DESCRIPTION)), uiText("DLG_BROWSE", "DLG_BROWSER_FOLDER_DESC1") + ":");
    EXPECT_FALSE(items.isItemVisible(IDC_FOLDER_NAME));
    EXPECT_FALSE(items.isItemEnabled(IDC_OK));
    ASSERT_EQ(model.roots().size(), 2u);
    FolderNode& store = *model.roots()[0];
    // A placeholder only under a folder that has sub-folders.
    EXPECT_EQ(texts(store), (std::vector<std::u16string>{u"Inbox", u"Sent Items"}));
    // Inbox came with no children but claims sub-folders, so it holds a single placeholder until
    // it is expanded.
    EXPECT_EQ(texts(*child(store, u"Inbox")), std::vector<std::u16string>{u"<placeholder>"});
    EXPECT_TRUE(child(store, u"Sent Items")->children.empty());

    // A store itself is no folder to choose; OK does nothing while it is selected.
    model.select(&store);
    EXPECT_FALSE(items.isItemEnabled(IDC_OK));
    EXPECT_FALSE(model.onOK());
    EXPECT_FALSE(items.result().has_value());
    EXPECT_FALSE(model.expand(&store)) << "the top level is listed already";

    FolderNode* inbox = child(store, u"Inbox");
    EXPECT_TRUE(model.expand(inbox));
    EXPECT_FALSE(model.expand(inbox)) << "listed once";
    // One request for two calls of expand, with the path joined from the store down. Mailbox is
    // not in it, since its folders came with the roots.
    EXPECT_EQ(source.asked, std::vector<std::u16string>{u"Mailbox\\Inbox"});
    // The real folders have replaced the placeholder.
    EXPECT_EQ(texts(*inbox), (std::vector<std::u16string>{u"Projects", u"Old"}));
    EXPECT_EQ(texts(*child(*inbox, u"Projects")), std::vector<std::u16string>{u"<placeholder>"});

    FolderNode* projects = child(*inbox, u"Projects");
    model.select(projects);
    EXPECT_TRUE(items.isItemEnabled(IDC_OK));
    EXPECT_TRUE(model.onOK());
    EXPECT_EQ(items.result(), pw::IDOK);
    // Joined from the root to the selected node; the kind and the icon are those of Projects
    // itself.
    EXPECT_EQ(model.resultPath(), u"Mailbox\\Inbox\\Projects");
    EXPECT_EQ(model.resultKind(), 7);
    EXPECT_EQ(model.resultIcon().iconFile, u"folder");
}

TEST_F(BrowserTest, ARemoteSharedRootCanBeChosenItself) {
    class Shares : public CannedMailSource {
        HRESULT listRoots(FolderItemList& roots) override {
            roots.push_back(folder(u"/srv/share", 14, true, {folder(u"docs", 14, false)}));
            return S_OK;
        }
    } source;
    FolderBrowserModel model(items, pw::WindowHandle{}, platform::fs::MountTable{});
    model.setType(BROWSER_REMOTE_FILES);
    model.setSource(&source);
    ASSERT_EQ(model.initUI(), S_OK);
    EXPECT_EQ(u8(items.itemText(IDC_DESCRIPTION)), uiText("DLG_BROWSE", "DLG_BROWSER_FOLDER_DESC2") + ":");
    FolderNode& root = *model.roots()[0];
    // Unlike a mail store, a shared root is a folder in its own right, so selecting it enables OK.
    model.select(&root);
    EXPECT_TRUE(items.isItemEnabled(IDC_OK));
    // Shares inherits the mail source's join, hence the backslash after a path with slashes. The
    // model leaves the separator to its source.
    EXPECT_EQ(model.pathOf(child(root, u"docs")), u"/srv/share\\docs");
    ASSERT_TRUE(model.onOK());
    EXPECT_EQ(model.resultPath(), u"/srv/share");
}

TEST_F(BrowserTest, CancelAndNoSourceChooseNothing) {
    FolderBrowserModel model(items, pw::WindowHandle{}, platform::fs::MountTable{});
    model.setType(BROWSER_REMOTE_MAIL);
    // A missing source is no error: the dialog opens with an empty tree and OK has nothing to
    // accept.
    ASSERT_EQ(model.initUI(), S_OK);
    EXPECT_TRUE(model.roots().empty());
    EXPECT_FALSE(model.onOK());
    model.onCancel();
    EXPECT_EQ(items.result(), pw::IDCANCEL);
    EXPECT_TRUE(model.resultPath().empty());
    // The kind reported when nothing was chosen. It is also the kind of a chosen local folder, so
    // an empty path is what tells the two apart.
    EXPECT_EQ(model.resultKind(), 14);
}

TEST_F(BrowserTest, TheChooserListsFoldersOnceAndRefusesNetworkMountsForFolder1) {
    testenv::TempDir tree;
    // One folder for each case: docs with sub-folders, music without, a hidden .cache, and share,
    // which the mount table below turns into a network mount.
    for (const char* d : {"docs/2024", "docs/old", "music", ".cache/x", "share/inner"}) testenv::makeDirs(tree / d);
    testenv::writeText(tree / "notes.txt", "not a folder");
    std::u16string home, share;
    // Resolved first, because the temporary directory may be reached through a symbolic link, and
    // the mount point and the expected texts must have the same form as the model's paths.
    ASSERT_EQ(platform::fs::resolvePath(u16(tree.path()), home), S_OK);
    ASSERT_EQ(platform::fs::resolvePath(u16(tree / "share"), share), S_OK);
    const platform::fs::MountTable mounts({{u"/", "ext4", "/dev/sda1"}, {share, "cifs", "//server/share"}});

    // Both passes expect the same tree. Only OK on the share differs.
    for (bool allowNetwork : {false, true}) {
        SCOPED_TRACE(allowNetwork);
        items = FakeDialogItems{};
        CountingLocalSource source(home);
        FolderBrowserModel model(items, pw::WindowHandle{}, mounts);
        model.setType(BROWSER_LOCAL_FOLDERS);
        model.setSource(&source);
        model.setChooser(u"Please choose Folder 1:", allowNetwork);
        ASSERT_EQ(model.initUI(), S_OK);
        EXPECT_EQ(items.itemText(IDC_DESCRIPTION), u"Please choose Folder 1:");
        EXPECT_TRUE(items.isItemVisible(IDC_FOLDER_NAME));
        ASSERT_EQ(model.roots().size(), 2u);
        FolderNode& top = *model.roots()[0];
        EXPECT_EQ(top.text, home);
        EXPECT_EQ(model.roots()[1]->text, u"/");
        EXPECT_EQ(texts(top), (std::vector<std::u16string>{u"docs", u"music", u"share"})) << "no hidden folders, no files";
        // No sub-folders on disk, so no placeholder and nothing to expand.
        EXPECT_TRUE(child(top, u"music")->children.empty());

        FolderNode* docs = child(top, u"docs");
        EXPECT_TRUE(model.expand(docs));
        EXPECT_FALSE(model.expand(docs));
        EXPECT_EQ(source.asked, std::vector<std::u16string>{home + u"/docs"});
        EXPECT_EQ(texts(*docs), (std::vector<std::u16string>{u"2024", u"old"}));

        model.select(child(top, u"share"));
        // The path is shown even when the folder may not be chosen; the refusal shows only in the
        // disabled OK.
        EXPECT_EQ(items.itemText(IDC_FOLDER_NAME), share);
        EXPECT_EQ(items.isItemEnabled(IDC_OK), allowNetwork);
        // On the local root mount, so it may be chosen in both passes, even straight after a
        // refused one.
        model.select(child(*docs, u"2024"));
        EXPECT_TRUE(items.isItemEnabled(IDC_OK));
    }
}

TEST_F(BrowserTest, TheChooserTakesATypedNameAndRefusesOneThatIsNoFolder) {
    testenv::TempDir tree;
    testenv::makeDirs(tree / "docs/2024");
    std::u16string home;
    ASSERT_EQ(platform::fs::resolvePath(u16(tree.path()), home), S_OK);
    LocalFolderSource source(home);
    FolderBrowserModel model(items, pw::WindowHandle{}, platform::fs::MountTable{});
    model.setType(BROWSER_LOCAL_FOLDERS);
    model.setSource(&source);
    model.setChooser(u"Please choose Folder 2:", true);
    ASSERT_EQ(model.initUI(), S_OK);
    EXPECT_FALSE(items.isItemEnabled(IDC_OK));
    // The selected node is the base for typed relative names, so home is put in front of each of
    // the names below.
    model.select(model.roots()[0].get());

    // A name that is no folder says which folder was looked for; one that cannot be a path
    // (relative to a folder that is not this PC's) says that.
    struct Bad {
        const char16_t* typed;
        std::u16string text;
    } bads[] = {
        {u"missing", u"The folder " + home + u"/missing does not exist."},
        {u"docs/2024/../nowhere", u"The folder " + home + u"/docs/nowhere does not exist."},
        {u"\\\\pc2\\share", u"The folder " + home + u"/\\\\pc2\\share does not exist."},
    };
    // Dots are resolved before the message is made: docs/2024/../nowhere is reported as
    // docs/nowhere. A backslash is no separator here, so \\pc2\share counts as one odd name under
    // home.
    for (const Bad& bad : bads) {
        SCOPED_TRACE(u8(bad.typed));
        items.setItemText(IDC_FOLDER_NAME, bad.typed);
        model.onNameEdited();
        // Editing only checks that there is some text. Whether the folder exists is checked by
        // onOK, which keeps the dialog open when it does not.
        EXPECT_TRUE(items.isItemEnabled(IDC_OK));
        prompt.shown.clear();
        EXPECT_FALSE(model.onOK());
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, bad.text);
        EXPECT_EQ(u8(prompt.shown[0].caption), "BRIMVALE Duvanel");
        EXPECT_FALSE(items.result().has_value());
    }
    // With no selection a relative name has no base, so even docs, which exists under home, is
    // refused as an invalid path.
    model.select(nullptr);
    items.setItemText(IDC_FOLDER_NAME, u"docs");
    model.onNameEdited();
    prompt.shown.clear();
    EXPECT_FALSE(model.onOK());
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(u8(prompt.shown[0].text), "The specified path is invalid.");

    // The server's chooser: its boxes bear the server's name.
    model.setChooser(u"Please select a share folder:", false, u"BRIMVALE Kestrom");
    // A full path needs no selection, so this gets as far as the check for existence and its box,
    // whose caption is what matters here.
    items.setItemText(IDC_FOLDER_NAME, u16(tree / "gone"));
    model.onNameEdited();
    prompt.shown.clear();
    EXPECT_FALSE(model.onOK());
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(u8(prompt.shown[0].caption), "BRIMVALE Kestrom");
    model.select(model.roots()[0].get());
    // Set after the selection, which writes its own path into the box. Emptying the box disables
    // OK although a node is still selected.
    items.setItemText(IDC_FOLDER_NAME, u"");
    model.onNameEdited();
    EXPECT_FALSE(items.isItemEnabled(IDC_OK));

    // Resolved against the selected home, with the "." and the last slash dropped, so the result
    // is home/docs/2024.
    items.setItemText(IDC_FOLDER_NAME, u"docs/./2024/");
    model.onNameEdited();
    ASSERT_TRUE(model.onOK());
    EXPECT_EQ(model.resultPath(), home + u"/docs/2024");
    EXPECT_EQ(model.resultKind(), 14);
}
