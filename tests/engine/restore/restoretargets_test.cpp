// What a restore and an extract accept from a description file.
#include <gtest/gtest.h>

#include "engine/restore/RestoreTargets.h"
#include "RestoreTestSupport.h"

using namespace restoretest;

namespace {

// Sets just the action and the two full paths, the parts that tell the cases below apart.
_DUVA_SYNC_PAIR inverse(std::int32_t action, const std::u16string& source, const std::u16string& target) {
    _DUVA_SYNC_PAIR pair;
    pair.action = action;
    pair.source.fullPath = source;
    pair.target.fullPath = target;
    return pair;
}

} // namespace

// Each case goes to the check as a list of one pair, so a verdict belongs to that case alone.
// Refusals must be E_ACCESSDENIED exactly; another failure code fails the test.
TEST(RestoreTargets, PairsMustStayInTheTaskFoldersAndThePoint) {
    testenv::ScopedHome home;
    testenv::TempDir data;
    const std::string dir = restoreRoot() + "/0001";
    testenv::makeDirs(dir + "/s/a");
    testenv::makeDirs(data / "one/a");
    testenv::makeDirs(data / "two");
    testenv::makeDirs(data / "outside");
    // Links as a run may find them later, or a crafted description may name them.
    ::symlink((data / "outside").c_str(), (data / "one/linked").c_str());
    ::symlink((data / "outside").c_str(), (dir + "/s/linked").c_str());
    ::symlink("/etc/passwd", (dir + "/s/a/passwd").c_str());
    // A plain file inside folder 1. The target one/file/x lies in the folder by its text, yet no
    // folder can exist there to hold it.
    testenv::writeText(data / "one/file", "x");
    Description d;
    // Ties the point to one host and one server folder. A source under this path is accepted
    // below, while the same path on pc9, or 0002 in place of 0001, is refused.
    d.remotePath = u"\\\\pc2\\/srv/rp/0001/s";
    writeDescription(dir + "/s.REP", d);
    CRestorePoint point(u16(dir + "/s.REP"));
    // The saved copies lie in the folder named like the description without its extension: s.REP
    // goes with s.
    const std::u16string saved = u16(dir + "/s");
    const std::u16string one = u16(data / "one"), two = u16(data / "two");

    struct Case {
        const char* what;
        _DUVA_SYNC_PAIR pair;
        bool allowed;
    } cases[] = {
        {"copy back into folder 1", inverse(SYNC_ACTION_CREATE, saved + u"/a/b.txt", one + u"/a/b.txt"), true},
        {"into folders still missing", inverse(SYNC_ACTION_CREATE, saved + u"/a/b.txt", one + u"/new/deep/b.txt"), true},
        {"overwrite in folder 2", inverse(SYNC_ACTION_OVERWRITE, saved + u"/c", two + u"/c"), true},
        {"saved on the server", inverse(SYNC_ACTION_CREATE, u"\\\\pc2\\/srv/rp/0001/s/c", two + u"/c"), true},
        {"delete what the run made", inverse(SYNC_ACTION_DELETE, u"/anywhere", one + u"/new"), true},
        {"target elsewhere", inverse(SYNC_ACTION_DELETE, u"", u"/home/user/.bashrc"), false},
        {"target by a prefix only", inverse(SYNC_ACTION_DELETE, u"", one + u"2/x"), false},
        {"target climbs out", inverse(SYNC_ACTION_CREATE, saved + u"/x", one + u"/../../etc/x"), false},
        {"the task folder itself", inverse(SYNC_ACTION_DELETE, u"", one), false},
        {"target through a link", inverse(SYNC_ACTION_DELETE, u"", one + u"/linked/x"), false},
        {"target below a file", inverse(SYNC_ACTION_CREATE, saved + u"/a/b.txt", one + u"/file/x"), false},
        {"copy from elsewhere", inverse(SYNC_ACTION_CREATE, u"/etc/shadow", one + u"/shadow"), false},
        {"copy climbing out of the point", inverse(SYNC_ACTION_OVERWRITE, saved + u"/../t/x", one + u"/x"), false},
        {"copy through a link in the point", inverse(SYNC_ACTION_CREATE, saved + u"/linked/x", one + u"/x"), false},
        {"a saved copy that is a link", inverse(SYNC_ACTION_CREATE, saved + u"/a/passwd", one + u"/passwd"), false},
        {"copy from another server folder", inverse(SYNC_ACTION_CREATE, u"\\\\pc2\\/srv/rp/0002/x", one + u"/x"), false},
        {"copy from another host", inverse(SYNC_ACTION_CREATE, u"\\\\pc9\\/srv/rp/0001/s/c", one + u"/c"), false},
    };
    // Folder 2 is passed with a trailing separator here and without one in the mixed list below,
    // so both spellings must work. With the extra slash, two/c still has to count as inside.
    for (const Case& c : cases) {
        HRESULT hr = checkRestorePairs(point, SyncPairList{c.pair}, one, two + u"/", u'/');
        EXPECT_EQ(hr, c.allowed ? S_OK : E_ACCESSDENIED) << c.what;
    }
    // One bad pair refuses the whole list.
    SyncPairList mixed{cases[0].pair, cases[5].pair};
    // The acceptable pair comes first, so a check that stopped at its first good pair would fail
    // here. The indices 0 and 5 depend on the order of the table: 5 is "target elsewhere".
    EXPECT_EQ(checkRestorePairs(point, mixed, one, two, u'/'), E_ACCESSDENIED);

    // Mail folders: backslashes, names without regard to case.
    EXPECT_EQ(checkRestorePairs(point, {inverse(SYNC_ACTION_DELETE, u"", u"personal folders\\INBOX\\Hello")},
                                u"Personal Folders\\Inbox", u"Personal Folders\\Sent", u'\\'),
              S_OK);
    // Inbox2 begins with the text of Inbox, but the next character is 2 and not the separator. A
    // bare prefix comparison would accept it.
    EXPECT_EQ(checkRestorePairs(point, {inverse(SYNC_ACTION_DELETE, u"", u"Personal Folders\\Inbox2\\Hello")},
                                u"Personal Folders\\Inbox", u"Personal Folders\\Sent", u'\\'),
              E_ACCESSDENIED);
}

// An extracted name must be one path component. Both "/out/" and "/out" serve as the folder, and
// joining must not double the slash.
TEST(RestoreTargets, ExtractTakesOnlyPlainNames) {
    std::u16string target;
    EXPECT_EQ(extractTargetPath(u"/out/", u"a.txt", target), S_OK);
    EXPECT_EQ(target, u"/out/a.txt");
    for (const char16_t* name : {u"", u".", u"..", u"../x", u"a/b", u"/etc/passwd"}) {
        // Set again for each name, so the last check proves that a refusal leaves the caller's
        // string alone and that no earlier result is being seen.
        target = u"unchanged";
        EXPECT_EQ(extractTargetPath(u"/out", name, target), E_ACCESSDENIED) << u8(name);
        EXPECT_EQ(target, u"unchanged");
    }
}
