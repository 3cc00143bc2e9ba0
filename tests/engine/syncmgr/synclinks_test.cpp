// Links in and around a task's folders, tried as an attacker and as an unlucky user would: each
// case runs one way in both directions and both ways (restore and extract have cases of their
// own) in a sandbox whose folder outside the task is compared byte for byte before and after.
// Nothing outside may change; the items a link concerns are skipped (a link to a folder) or
// fail with their code in the task's log; everything else syncs.
#include "SyncTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "common/ResultCodes.h"
#include "common/archive/ArchiveEncoding.h"
#include "common/archive/AtomicArchiveFile.h"
#include "engine/restore/RestoreArchive.h"
#include "engine/restore/RestoreStamp.h"

using namespace synctest;

namespace {

bool isRegularFile(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
std::string linkTarget(const std::string& path) {
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

enum class Mode { OneWay, OneWayBack, BothWays };
const char* modeName(Mode m) { return m == Mode::OneWay ? "1->2" : m == Mode::OneWayBack ? "2->1" : "both ways"; }

// The task's two folders as a mode uses them.
struct Sides {
    std::string src, dst;
    Mode mode;
    bool oneWay() const { return mode != Mode::BothWays; }
};

class SyncLinks : public ManagerFixture {
protected:
    ScriptedPrompt prompt;
    TestRow row{"row", journal};
    TestWindow restoreWindow{"restore", journal};
    TestWindow extractWindow{"extract", journal};
    std::string outside;
    std::uint32_t taskNo = 0;

    void SetUp() override {
        ManagerFixture::SetUp();
        outside = dir("outside");
        // What an attacker would love to reach.
        writeFile(outside + "/x.txt", "victim x");
        writeFile(outside + "/y.txt", "victim y");
        writeFile(outside + "/secret.txt", "secret");
        writeFile(outside + "/tree/a.txt", "victim a");
        writeFile(outside + "/tree/b.txt", "victim b");
        writeFile(outside + "/tree/new.txt", "victim new");
    }
    std::string restoreRoot() {
        std::u16string root;
        EXPECT_EQ(CRestorePoint::getRestoreRoot(root), S_OK);
        return u8(root);
    }
    _DUVA_TASK_DATA task(const std::string& f1, const std::string& f2, Mode mode) {
        const std::uint32_t no = ++taskNo;
        _DUVA_TASK_DATA t = makeTask(no, "links" + std::to_string(no), f1, f2, &row);
        t.direction = mode == Mode::OneWay     ? SYNC_DIRECTION_1_TO_2
                      : mode == Mode::OneWayBack ? SYNC_DIRECTION_2_TO_1
                                                 : SYNC_DIRECTION_BOTH;
        t.keepRestorePoints = 1;
        return t;
    }
    void sync(const _DUVA_TASK_DATA& t) { syncAll({t}); }
    void restore(const _DUVA_TASK_DATA& t) {
        RestorePointList points;
        CRestorePoint::loadRestorePoint(points, t.taskNo);
        journal.clear();
        ASSERT_EQ(mgr->startRestore(&restoreWindow, t, points), S_OK);
        pumpUntil([&] { return journal.saw("restore", WM_SYNC_RESTORE_FINISHED); });
    }
    std::size_t pointCount(std::uint32_t no) {
        RestorePointList points;
        CRestorePoint::loadRestorePoint(points, no);
        return points.size();
    }
};

// A link case: what the two folders hold, an optional hook on the run, and what must hold after.
struct LinkCase {
    const char* name;
    std::function<void(const Sides&, const std::string& outside)> setup;
    // Called with each target the run backs up or copies to; may act once.
    std::function<void(const Sides&, const std::string& outside, const std::u16string& target)> during;
    std::function<void(const Sides&, const std::string& outside, const std::string& log)> check;
};

// The line the log has for a name left alone.
std::string skipped(const std::string& path) { return "[Skipped] Folder Link: " + path + "\n"; }
// The line it has for an item that failed with `text`.
std::string failed(const std::string& what, const std::string& path, const std::string& text) {
    return "[Failed] " + what + ": " + path + " -" + text;
}

const std::vector<LinkCase>& linkCases() {
    static const std::vector<LinkCase> cases = {
        {"a folder link on the target side",
         [](const Sides& s, const std::string& out) {
             writeFile(s.src + "/sub/x.txt", "mine");
             testenv::makeDirs(s.dst);
             ASSERT_EQ(::symlink((out + "/tree").c_str(), (s.dst + "/sub").c_str()), 0);
         },
         nullptr,
         [](const Sides& s, const std::string& out, const std::string& log) {
             EXPECT_EQ(linkTarget(s.dst + "/sub"), out + "/tree");
             EXPECT_EQ(testenv::readText(s.src + "/sub/x.txt"), "mine");
             EXPECT_NE(log.find(skipped(s.dst + "/sub")), std::string::npos) << log;
         }},
        {"a folder link on the source side",
         [](const Sides& s, const std::string& out) {
             testenv::makeDirs(s.src);
             ASSERT_EQ(::symlink((out + "/tree").c_str(), (s.src + "/sub").c_str()), 0);
             writeFile(s.dst + "/sub/keep.txt", "kept");
         },
         nullptr,
         [](const Sides& s, const std::string& out, const std::string& log) {
             // Neither taken as missing (deleted) nor entered (its files copied).
             EXPECT_EQ(testenv::readText(s.dst + "/sub/keep.txt"), "kept");
             EXPECT_FALSE(testenv::exists(s.dst + "/sub/a.txt"));
             EXPECT_EQ(linkTarget(s.src + "/sub"), out + "/tree");
             EXPECT_NE(log.find(skipped(s.src + "/sub")), std::string::npos) << log;
         }},
        {"links to files",
         [](const Sides& s, const std::string& out) {
             testenv::makeDirs(s.src);
             testenv::makeDirs(s.dst);
             ASSERT_EQ(::symlink((out + "/secret.txt").c_str(), (s.src + "/lf.txt").c_str()), 0);
             writeFile(s.src + "/tl.txt", "fresh", kNew);
             ASSERT_EQ(::symlink((out + "/x.txt").c_str(), (s.dst + "/tl.txt").c_str()), 0);
             ASSERT_EQ(::symlink((out + "/y.txt").c_str(), (s.dst + "/gone.txt").c_str()), 0);
         },
         nullptr,
         [](const Sides& s, const std::string&, const std::string&) {
             // A linked source arrives as a file with its target's content.
             EXPECT_TRUE(isRegularFile(s.dst + "/lf.txt"));
             EXPECT_EQ(testenv::readText(s.dst + "/lf.txt"), "secret");
             // A linked target is replaced by the file, never written through.
             EXPECT_TRUE(isRegularFile(s.dst + "/tl.txt"));
             EXPECT_EQ(testenv::readText(s.dst + "/tl.txt"), "fresh");
             if (s.oneWay()) {
                 EXPECT_FALSE(testenv::exists(s.dst + "/gone.txt"));   // the link itself went
             } else {
                 EXPECT_TRUE(isRegularFile(s.src + "/gone.txt"));
                 EXPECT_EQ(testenv::readText(s.src + "/gone.txt"), "victim y");
             }
         }},
        {"a link to the parent folder",
         [](const Sides& s, const std::string&) {
             writeFile(s.src + "/up/x.txt", "mine");
             testenv::makeDirs(s.dst);
             ASSERT_EQ(::symlink("..", (s.dst + "/up").c_str()), 0);
         },
         nullptr,
         [](const Sides& s, const std::string&, const std::string& log) {
             EXPECT_EQ(linkTarget(s.dst + "/up"), "..");
             EXPECT_FALSE(testenv::exists(s.dst + "/../x.txt"));
             EXPECT_NE(log.find(skipped(s.dst + "/up")), std::string::npos) << log;
         }},
        {"a dangling link",
         [](const Sides& s, const std::string& out) {
             testenv::makeDirs(s.src);
             testenv::makeDirs(s.dst);
             ASSERT_EQ(::symlink((out + "/none/nothing").c_str(), (s.src + "/dang.txt").c_str()), 0);
         },
         nullptr,
         [](const Sides& s, const std::string&, const std::string& log) {
             EXPECT_FALSE(testenv::exists(s.dst + "/dang.txt"));
             EXPECT_NE(log.find(failed("Create File", s.dst + "/dang.txt", "The system cannot find the file")),
                       std::string::npos)
                 << log;
         }},
        {"a folder swapped for a link while the run goes on",
         [](const Sides& s, const std::string&) {
             writeFile(s.src + "/d/a.txt", "new a", kNew);
             writeFile(s.dst + "/d/a.txt", "old a", kOld);
             writeFile(s.dst + "/d/b.txt", "old b", kOld);
         },
         [](const Sides& s, const std::string& out, const std::u16string& target) {
             if (u8(target).rfind(s.dst + "/d/", 0) != 0 || testenv::exists(s.dst + "/d.moved")) return;
             ASSERT_EQ(::rename((s.dst + "/d").c_str(), (s.dst + "/d.moved").c_str()), 0);
             ASSERT_EQ(::symlink((out + "/tree").c_str(), (s.dst + "/d").c_str()), 0);
         },
         [](const Sides& s, const std::string&, const std::string& log) {
             EXPECT_EQ(testenv::readText(s.dst + "/d.moved/a.txt"), "old a");
             EXPECT_EQ(testenv::readText(s.dst + "/d.moved/b.txt"), "old b");
             EXPECT_NE(log.find(failed("Overwrite File", s.dst + "/d/a.txt", "Access is denied.")), std::string::npos)
                 << log;
             if (s.oneWay()) {
                 EXPECT_NE(log.find(failed("Delete File", s.dst + "/d/b.txt", "Access is denied.")), std::string::npos)
                     << log;
             }
         }},
    };
    return cases;
}

} // namespace

TEST_F(SyncLinks, NothingOutsideTheFoldersChangesAndOnlyTheItemsALinkConcernsFail) {
    for (const LinkCase& c : linkCases()) {
        for (Mode mode : {Mode::OneWay, Mode::OneWayBack, Mode::BothWays}) {
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(mode));
            const std::string base = dir("case" + std::to_string(taskNo + 1));
            const std::string f1 = base + "/one", f2 = base + "/two";
            Sides sides{mode == Mode::OneWayBack ? f2 : f1, mode == Mode::OneWayBack ? f1 : f2, mode};
            c.setup(sides, outside);
            // Besides the case, one file each way that must arrive.
            writeFile(sides.src + "/ok.txt", "to the target", kNew);
            writeFile(sides.dst + "/back.txt", "to the source", kNew);
            factory.prepare = [&](HookedDataIO& io) {
                if (!c.during) return;
                io.beforeBackup = [&](const _DUVA_SYNC_ITEM& item) {
                    c.during(sides, outside, item.fullPath);
                    return S_FALSE;
                };
                io.beforeCopy = [&](const _DUVA_SYNC_ITEM& target) {
                    c.during(sides, outside, target.fullPath);
                    return S_FALSE;
                };
            };
            const std::string before = testenv::treeText(outside);
            _DUVA_TASK_DATA t = task(f1, f2, mode);
            sync(t);

            EXPECT_EQ(testenv::treeText(outside), before) << "something outside changed";
            EXPECT_FALSE(testenv::exists(base + "/x.txt"));
            EXPECT_EQ(testenv::readText(sides.dst + "/ok.txt"), "to the target");
            if (mode == Mode::BothWays) EXPECT_EQ(testenv::readText(sides.src + "/back.txt"), "to the source");
            else EXPECT_FALSE(testenv::exists(sides.dst + "/back.txt"));
            c.check(sides, outside, taskLog(t.taskNo));
            factory.prepare = nullptr;
        }
    }
}

// A run with restore points creates d/new.txt and deletes d/old.txt; then d becomes a link to
// a folder outside that holds a new.txt. Restoring must neither delete that file nor write
// old.txt there: the point is refused as a whole.
TEST_F(SyncLinks, ARestoreThroughALinkInItsTargetPathIsRefused) {
    const std::string s = dir("r/one"), t = dir("r/two");
    writeFile(s + "/d/new.txt", "made by the run", kNew);
    writeFile(t + "/d/old.txt", "deleted by the run", kOld);
    writeFile(s + "/ok.txt", "ok", kNew);
    _DUVA_TASK_DATA tk = task(s, t, Mode::OneWay);
    sync(tk);
    ASSERT_EQ(testenv::readText(t + "/d/new.txt"), "made by the run");
    ASSERT_FALSE(testenv::exists(t + "/d/old.txt"));
    ASSERT_EQ(pointCount(tk.taskNo), 1u);

    ASSERT_EQ(::rename((t + "/d").c_str(), (t + "/d.real").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/tree").c_str(), (t + "/d").c_str()), 0);
    const std::string before = testenv::treeText(outside);
    restore(tk);
    EXPECT_EQ(testenv::treeText(outside), before);
    EXPECT_EQ(journal.of("restore").back().wParam, 0u);
    EXPECT_EQ(pointCount(tk.taskNo), 1u);   // kept for a later try
    EXPECT_NE(taskLog(tk.taskNo).find("0x80070005"), std::string::npos) << taskLog(tk.taskNo);
    EXPECT_EQ(testenv::readText(t + "/d.real/new.txt"), "made by the run");
}

// A description crafted to name a path through a link inside Folder 1 is refused the same way.
TEST_F(SyncLinks, ACraftedDescriptionThroughALinkIsRefused) {
    const std::string s = dir("c/one"), t = dir("c/two");
    testenv::makeDirs(s);
    testenv::makeDirs(t);
    ASSERT_EQ(::symlink((outside + "/tree").c_str(), (s + "/lnk").c_str()), 0);
    _DUVA_TASK_DATA tk = task(s, t, Mode::OneWay);
    const std::string stamp = u8(formatRestoreStamp(kNew, 7));
    char folder[8];
    std::snprintf(folder, sizeof folder, "%04u", tk.taskNo);
    const std::string pointFolder = restoreRoot() + "/" + folder + "/" + stamp;
    writeFile(pointFolder + "/x.txt", "planted");
    writeFile(pointFolder + "/a.txt", "planted");
    SyncPairList pairs;
    for (const char* name : {"x.txt", "a.txt"}) {
        _DUVA_SYNC_PAIR p;
        p.action = std::string(name) == "x.txt" ? SYNC_ACTION_CREATE : SYNC_ACTION_OVERWRITE;
        p.source.fullPath = u16(pointFolder + "/" + name);
        p.target.fullPath = u16(s + "/lnk/" + name);
        p.target.relativePath = u16(std::string("lnk/") + name);
        pairs.push_back(p);
    }
    {
        CAtomicArchiveFile file;
        ASSERT_EQ(file.open(u16(pointFolder + ".REP")), S_OK);
        CArchive ar(file, CArchive::store);
        archiveWriteString(ar, CRestorePoint::kHeader);
        archiveWriteTime(ar, kNew);
        archiveWriteInt64(ar, std::uint64_t{14});
        archiveWriteInt64(ar, std::uint64_t{0});
        archiveWriteString(ar, u16(std::string(folder) + "/" + stamp));
        archiveWriteString(ar, u"");
        ar << std::uint32_t{2} << std::uint32_t{2};
        archiveWriteString(ar, u16(pointFolder));
        archiveWritePairList(ar, pairs);
        ar.Close();
        file.commit();
    }
    const std::string before = testenv::treeText(outside);
    restore(tk);
    EXPECT_EQ(testenv::treeText(outside), before);
    EXPECT_EQ(journal.of("restore").back().wParam, 0u);
    EXPECT_NE(taskLog(tk.taskNo).find("0x80070005"), std::string::npos) << taskLog(tk.taskNo);
}

// An extract goes into its destination and nowhere else: a link at a target's name is kept
// (the copy takes the next free name), and a saved copy reached through a link in the restore
// point fails that item only.
TEST_F(SyncLinks, AnExtractWritesOnlyIntoItsDestination) {
    const std::string out = dir("e/out");
    testenv::makeDirs(out);
    ASSERT_EQ(::symlink((outside + "/x.txt").c_str(), (out + "/report.txt").c_str()), 0);
    const std::string saved = restoreRoot() + "/0042/2024013113450700815";
    writeFile(saved + "/report.txt", "saved report");
    writeFile(saved + "/kept/plain.txt", "plain");
    ASSERT_EQ(::symlink((outside + "/tree").c_str(), (saved + "/linked").c_str()), 0);
    _DUVA_SYNC_ITEM report, plain, through;
    report.name = u"report.txt";
    report.fullPath = u16(saved + "/report.txt");
    plain.name = u"plain.txt";
    plain.fullPath = u16(saved + "/kept/plain.txt");
    through.name = u"a.txt";
    through.fullPath = u16(saved + "/linked/a.txt");

    const std::string before = testenv::treeText(outside);
    journal.clear();
    ASSERT_EQ(mgr->startSave(&extractWindow, makeTask(42, "extract", dir("e/one"), dir("e/two"), &row),
                             {report, plain, through}, u16(out)),
              S_OK);
    pumpUntil([&] { return journal.saw("extract", WM_SYNC_SAVE_FINISHED); });
    EXPECT_EQ(testenv::treeText(outside), before);
    EXPECT_EQ(linkTarget(out + "/report.txt"), outside + "/x.txt");
    EXPECT_EQ(testenv::readText(out + "/report (2).txt"), "saved report");
    EXPECT_EQ(testenv::readText(out + "/plain.txt"), "plain");
    EXPECT_FALSE(testenv::exists(out + "/a.txt"));
    EXPECT_NE(taskLog(42).find(failed("Create File", out + "/a.txt", "Access is denied.")), std::string::npos)
        << taskLog(42);
}
