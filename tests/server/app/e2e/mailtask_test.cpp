// A mail task both ways against the real server: the client's store and the server's store end
// with the same messages (subjects, senders, bodies, attachments), and a second run has nothing
// to do.
#include "server/app/e2e/EndToEnd.h"

#include <regex>
#include <set>

#include "engine/restore/RestorePoint.h"
#include "mailstore/Mapi.h"

using namespace e2e;
using namespace synctest;

namespace {

// What the cases compare of a message: the lines of its dump that carry subject, sender, body
// and each attachment's name and bytes.
std::string messageImage(const std::string& dump) {
    // Each entry is a property tag as the dump prints it, eight hex digits at the start of a line.
    // The last four digits are the property's type: 001F is Unicode text and 0102 is binary.
    // Properties outside this set, which may differ between two stores, do not take part in the
    // comparison.
    static const std::set<std::string> kept = {"0037001F", "0042001F", "0065001F", "0C1A001F", "0C1F001F",
                                               "1000001F", "3707001F", "37010102"};
    std::istringstream in(dump);
    std::string line, image;
    while (std::getline(in, line)) {
        // Strips the indentation so that nesting depth does not count. A line without anything but
        // spaces has no first character to find, and starting at 0 instead of npos keeps substr
        // from throwing.
        std::string trimmed = line.substr(line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' '));
        // Lines keep the dump's order, so two images are equal only if their properties and
        // attachments come in the same order. The bare attachment line is kept as well, so an
        // attachment counts even if none of its properties are listed.
        if (trimmed == "attachment" || kept.count(trimmed.substr(0, 8))) image += trimmed + "\n";
    }
    return image;
}

// Gives a file-sync fixture two mail stores, one for the client in this process and one for the
// server. Both are filled and read with the same command line tool; only the environment passed to
// it decides which store it works on.
class MailTask : public EndToEnd {
protected:
    // The base class is built before this member, so its home folder is already there to be named.
    // The variables stay set until the fixture is destroyed, which is after TearDown.
    testenv::ScopedEnv mailEnv{std::map<std::string, std::optional<std::string>>{
        {"DUVA_MAIL_HOME", home.home() + "/mail"},
        {"DUVA_MSGSTORE_LIBRARY", testenv::binDir() + "/libDuvaMsgStore.so"},
        {"DUVA_MSGSTORE_FAULTS", std::nullopt}}};

    void TearDown() override {
        // The base class finishes first, so the MAPI cleanup comes after its work. The mail
        // variables are still set during both steps.
        EndToEnd::TearDown();
        CMAPI last;
        last.cleanupMapiInstance();
    }
    std::string serverMailTool(const std::vector<std::string>& args) {
        std::string out, err;
        // EXPECT is used because ASSERT cannot return from a function with a result. A failed tool
        // is therefore recorded with its error text, and the test goes on with whatever output
        // there was.
        EXPECT_EQ(testenv::runProcess(testenv::binDir() + "/duvamsg", args, server.environment(), &out, &err), 0) << err;
        return out;
    }
    std::string clientTool(const std::vector<std::string>& args) {
        std::string out, err;
        EXPECT_EQ(testenv::runProcess(testenv::binDir() + "/duvamsg", args, {}, &out, &err), 0) << err;
        return out;
    }
    // Subject -> image of every message in the folder, through the tool of that side.
    template <class Tool>
    std::map<std::string, std::string> folderImage(Tool tool, const std::string& folder) {
        // Takes the hex id after the word message and the last tab-separated field as the subject:
        // from "message 0A1B", a tab, other fields, a tab and "Two" come 0A1B and Two. Folder
        // lines do not match and are skipped.
        static const std::regex message(R"(^\s*message ([0-9A-F]+)\t.*\t([^\t]*)$)");
        std::map<std::string, std::string> out;
        std::istringstream in(tool({"list", "Outlook", folder}));
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (!std::regex_match(line, m, message)) continue;
            // The subject is the key, so a second message with the same one would replace the
            // first unseen. This is also how a message copied twice is caught.
            EXPECT_EQ(out.count(m[2]), 0u) << "two messages " << m[2];
            // The listing has no bodies, so each message is dumped by its id in a separate run of
            // the tool. The id itself stays out of the result, as it need not be the same in both
            // stores.
            out[m[2]] = messageImage(tool({"dump", "Outlook", m[1]}));
        }
        return out;
    }
};

} // namespace

TEST_F(MailTask, BothWaysLeavesBothStoresWithTheSameFourMessages) {
    const std::string attachment = dir("report.txt");
    testenv::writeText(attachment, "attached bytes\n");
    clientTool({"create-profile", "Outlook"});
    clientTool({"create-store", "Outlook", "Mailbox"});
    clientTool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "One", "--body", "first body", "--from",
                "Ann <ann@example.org>", "--sent", "2024-01-02 03:04"});
    clientTool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Two", "--body", "second body", "--from",
                "Bob <bob@example.org>", "--sent", "2024-01-03 03:04", "--attach", attachment});
    clientTool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Three", "--body", "third body", "--from",
                "Cy <cy@example.org>", "--sent", "2024-01-04 03:04"});
    // Wraps the member function so that it can be handed to the template helpers as a plain
    // callable.
    auto serverTool = [this](const std::vector<std::string>& a) { return serverMailTool(a); };
    serverTool({"install"});
    serverTool({"create-profile", "Outlook"});
    serverTool({"create-store", "Outlook", "Server"});
    serverTool({"add-message", "Outlook", "Server\\Inbox", "--subject", "Four", "--body", "fourth body", "--from",
                "Dee <dee@example.org>", "--sent", "2024-01-05 03:04"});
    _DUVA_SERVER_CONFIG config = serverConfig();
    // Has to be set in the configuration before the server starts with it.
    config.shareMail = 1;
    startServer(config);

    _DUVA_TASK_DATA task = synctest::makeTask(1, "mail", "Mailbox\\Inbox", remote("Server\\Inbox"), &row);
    task.dataType = DATA_TYPE_EMAIL;
    task.transferType = TRANSFER_TYPE_REMOTE;
    task.direction = SYNC_DIRECTION_BOTH;
    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    // Three messages go to the server and one comes from it: 3 + 1 = 4.
    EXPECT_EQ(lastCompleted(), 4u);

    const auto here = folderImage([this](const std::vector<std::string>& a) { return clientTool(a); }, "Mailbox\\Inbox");
    const auto there = folderImage(serverTool, "Server\\Inbox");
    std::set<std::string> subjects;
    for (const auto& [subject, image] : here) subjects.insert(subject);
    EXPECT_EQ(subjects, (std::set<std::string>{"One", "Two", "Three", "Four"}));
    // Equal maps mean the same subjects with the same images, so the check of the subjects on this
    // side covers the server as well.
    EXPECT_EQ(here, there);
    ASSERT_EQ(here.count("Two"), 1u);
    EXPECT_NE(here.at("Two").find("\"report.txt\""), std::string::npos) << here.at("Two");
    // This message began on the server only, so finding its body here shows that the content was
    // carried over and not just the subject.
    EXPECT_NE(here.at("Four").find("\"fourth body\""), std::string::npos) << here.at("Four");

    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    EXPECT_EQ(lastCompleted(), 0u);
    EXPECT_EQ(lastSummary(taskLog(1)).at("Processed"), "0/0");
    // The stores are read again and compared with the images from after the first run, which would
    // reveal a change the counters missed.
    EXPECT_EQ(folderImage([this](const std::vector<std::string>& a) { return clientTool(a); }, "Mailbox\\Inbox"), here);
    EXPECT_EQ(folderImage(serverTool, "Server\\Inbox"), there);
}

namespace {

// The folders and subjects below a folder, one line each, as the tool of that side lists them.
template <class Tool>
std::string outline(Tool tool, const std::string& folder) {
    // Two alternatives: a folder line is caught whole in the first group, a message line gives
    // only its subject in the second.
    static const std::regex line(R"(^(folder .*)|^\s*message [0-9A-F]+\t.*\t([^\t]*)$)");
    std::istringstream in(tool({"list", "Outlook", folder}));
    std::string text, out;
    while (std::getline(in, text)) {
        std::smatch m;
        // Only one group takes part in a match, so the first one tells which kind of line it was.
        // Subjects are indented by two spaces below their folder, in the order the tool lists
        // them.
        if (std::regex_match(text, m, line)) out += m[1].matched ? m[1].str() + "\n" : "  " + m[2].str() + "\n";
    }
    return out;
}

} // namespace

// Follows one restore point through its life. The run from the server deletes two messages and a
// folder here and creates others, the point is then read back, its saved messages are extracted to
// files, and finally the restore has to bring back the outline taken before the run.
TEST_F(MailTask, FromTheServerCreatesAndDeletesHereAndItsPointExtractsAndRestores) {
    auto here = [this](const std::vector<std::string>& a) { return clientTool(a); };
    auto serverTool = [this](const std::vector<std::string>& a) { return serverMailTool(a); };
    clientTool({"create-profile", "Outlook"});
    clientTool({"create-store", "Outlook", "Mailbox"});
    clientTool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Keep", "--sent", "2024-01-02 03:04"});
    clientTool({"add-message", "Outlook", "Mailbox\\Inbox", "--subject", "Gone", "--body", "gone body", "--sent",
                "2024-01-03 03:04"});
    clientTool({"add-folder", "Outlook", "Mailbox\\Inbox\\Old"});
    clientTool({"add-message", "Outlook", "Mailbox\\Inbox\\Old", "--subject", "Old one", "--body", "old body", "--sent",
                "2024-01-04 03:04"});
    serverTool({"install"});
    serverTool({"create-profile", "Outlook"});
    serverTool({"create-store", "Outlook", "Server"});
    serverTool({"add-message", "Outlook", "Server\\Inbox", "--subject", "Keep", "--sent", "2024-01-02 03:04"});
    serverTool({"add-message", "Outlook", "Server\\Inbox", "--subject", "New", "--sent", "2024-01-05 03:04"});
    serverTool({"add-folder", "Outlook", "Server\\Inbox\\Fresh"});
    serverTool(
        {"add-message", "Outlook", "Server\\Inbox\\Fresh", "--subject", "Fresh one", "--sent", "2024-01-06 03:04"});
    // Taken before the run changes anything; the restore at the end is measured against it.
    const std::string before = outline(here, "Mailbox\\Inbox");
    _DUVA_SERVER_CONFIG config = serverConfig();
    config.shareMail = 1;
    startServer(config);

    _DUVA_TASK_DATA task = synctest::makeTask(1, "mail", "Mailbox\\Inbox", remote("Server\\Inbox"), &row);
    task.dataType = DATA_TYPE_EMAIL;
    task.transferType = TRANSFER_TYPE_REMOTE;
    task.direction = SYNC_DIRECTION_2_TO_1;
    task.keepRestorePoints = 1;
    EXPECT_EQ(sync(task), 1u) << taskLog(1);
    // Keep is on both sides and must appear once. Gone and the folder Old exist only here and must
    // vanish, while New and Fresh arrive from the server.
    EXPECT_EQ(outline(here, "Mailbox\\Inbox"),
              "folder Mailbox\\Inbox\n  Keep\n  New\nfolder Mailbox\\Inbox\\Fresh\n  Fresh one\n")
        << taskLog(1);

    // The point saved the two deleted messages here, as message files; an extract copies them.
    std::list<CRestorePoint> points;
    ASSERT_EQ(CRestorePoint::loadRestorePoint(points, 1), S_OK);
    ASSERT_EQ(points.size(), 1u);
    SyncPairList pairs;
    ASSERT_EQ(points.front().getItemPairList(pairs), S_OK);
    std::vector<_DUVA_SYNC_ITEM> items;
    // The point's pairs describe what a restore would do, so a message the run deleted is listed
    // as a create, with the saved copy as its source. Folder pairs are left out because only
    // messages are extracted.
    for (const _DUVA_SYNC_PAIR& p : pairs)
        if (p.folder == 0 && p.action == SYNC_ACTION_CREATE) items.push_back(p.source);
    ASSERT_EQ(items.size(), 2u);
    const std::string out = dir("extracted");
    testenv::makeDirs(out);
    TestWindow extractWindow{"extract", journal};
    // Emptied before the start so that the wait below sees only messages of this operation.
    journal.clear();
    ASSERT_EQ(manager().startSave(&extractWindow, task, items, u16(out)), S_OK);
    pumpUntil([&] { return journal.saw("extract", WM_SYNC_SAVE_FINISHED); });
    EXPECT_EQ(journal.of("extract").back().wParam, 1u) << taskLog(1);
    // Both files lie directly in the chosen folder, though Old one was deleted from a subfolder.
    EXPECT_EQ(testenv::namesIn(out), (std::vector<std::string>{"Gone.msg", "Old one.msg"}));
    for (const auto& [file, body] : {std::pair{"Gone.msg", "gone body"}, std::pair{"Old one.msg", "old body"}})
        EXPECT_NE(clientTool({"dump-file", out + "/" + file}).find(body), std::string::npos) << file;

    TestWindow restoreWindow{"restore", journal};
    journal.clear();
    ASSERT_EQ(manager().startRestore(&restoreWindow, task, points), S_OK);
    pumpUntil([&] { return journal.saw("restore", WM_SYNC_RESTORE_FINISHED); });
    EXPECT_EQ(journal.of("restore").back().wParam, 1u) << taskLog(1);
    // Equality asks for both halves of the undo: Gone and Old with its message are back, and New
    // and Fresh are removed again. The outline holds folders and subjects only; bodies were
    // checked on the extracted files.
    EXPECT_EQ(outline(here, "Mailbox\\Inbox"), before) << taskLog(1);
}
