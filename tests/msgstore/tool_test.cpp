// The duvamsg tool: setting up a profile, adding, listing, exporting and importing mail.
#include "MsgTestUtil.h"

using namespace msgtest;

namespace {

// Runs the tool, checks its exit code and returns what the caller wants to look at: the standard
// output if success was expected, otherwise the error text.
std::string run(const std::vector<std::string>& args, int expectRc = 0) {
    std::string out, err;
    int rc = testenv::runProcess(testenv::binDir() + "/duvamsg", args, {}, &out, &err);
    EXPECT_EQ(rc, expectRc) << err;
    // Drops the newline only from one-line output, where the first newline is also the last
    // character. Ids can then be passed on as arguments, while longer listings stay as printed.
    if (!out.empty() && out.back() == '\n' && out.find('\n') == out.size() - 1) out.pop_back();
    return expectRc == 0 ? out : err;
}

} // namespace

TEST(MsgTool, SetsUpAProfileAndMovesMailThroughMessageFiles) {
    MailHomeFixture home;
    run({"create-profile", "Outlook"});
    run({"create-store", "Outlook", "Personal Folders"});
    EXPECT_EQ(run({"list-profiles"}), "* Outlook");
    run({"add-folder", "Outlook", "Personal Folders\\Inbox\\Projects"});
    // Folder names that differ only in case collide.
    EXPECT_NE(run({"add-folder", "Outlook", "Personal Folders\\Inbox\\projects"}, 1).find("0x80040604"),
              std::string::npos);
    std::string user = run({"add-user", "Outlook", "Eve", "/o=Org/cn=eve", "--smtp", "eve@example.org"});
    std::string id = run({"add-message", "Outlook", "Personal Folders\\Inbox\\Projects", "--subject", "Plan",
                          "--body", "Line one\r\nLine two", "--from-user", user, "--to", "Bob <bob@example.org>",
                          "--received", "2024-03-01 09:30", "--unread"});
    // 56 hex digits are the 28 bytes of an entry id.
    ASSERT_EQ(id.size(), 56u);
    std::string listing = run({"list", "Outlook", "Personal Folders\\Inbox"});
    // The message line is separated by tabs, and the time gains its seconds: 09:30 is listed as
    // 09:30:00.
    EXPECT_NE(listing.find("folder Personal Folders\\Inbox\\Projects\n  message " + id +
                           "\t2024-03-01 09:30:00\tunread\t/o=Org/cn=eve\tPlan\n"),
              std::string::npos)
        << listing;

    std::string file = home.home.home() + "/plan.msg";
    run({"export", "Outlook", id, file});
    std::string newId = run({"import", "Outlook", "Personal Folders\\Drafts", file});
    ASSERT_EQ(newId.size(), 56u);
    // An imported file becomes a new message with its own id, even though the original is still in
    // the store.
    EXPECT_NE(newId, id);
    std::string dump = run({"dump", "Outlook", newId});
    // Each dump line starts with the property tag: 0037 is the property, 001F its type, a Unicode
    // string.
    EXPECT_NE(dump.find("0037001F \"Plan\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("1000001F \"Line one\r\nLine two\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("0C1E001F \"EX\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("0E04001F \"Bob\""), std::string::npos) << dump;

    run({"delete-message", "Outlook", id});
    // The Inbox is a special folder, so deleting it is refused with access denied, while the
    // ordinary folder below it can go.
    EXPECT_NE(run({"delete-folder", "Outlook", "Personal Folders\\Inbox"}, 1).find("0x80070005"), std::string::npos);
    run({"delete-folder", "Outlook", "Personal Folders\\Inbox\\Projects"});
    EXPECT_EQ(run({"list", "Outlook", "Personal Folders\\Inbox"}), "folder Personal Folders\\Inbox");
}
