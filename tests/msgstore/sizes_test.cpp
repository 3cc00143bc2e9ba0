// Message files of every size keep 4096-byte sectors and stay readable by other readers: the
// attachment comes back byte for byte through duvamsg, python3-olefile and msgconvert.
#include "SizeRoundTrip.h"

using namespace msgtest;

namespace {

class Sizes : public ::testing::TestWithParam<std::size_t> {
protected:
    static void SetUpTestSuite() {
        home = new MailHomeFixture;
        toolRun({"create-profile", "Outlook"});
        toolRun({"create-store", "Outlook", "Personal Folders"});
    }
    static void TearDownTestSuite() {
        delete home;
        home = nullptr;
    }
    static MailHomeFixture* home;
};
MailHomeFixture* Sizes::home = nullptr;

} // namespace

TEST_P(Sizes, AttachmentComesBackWhole) { roundTripAttachment(home->home.home(), GetParam(), true); }

// Around the 128-sector mark where one FAT sector no longer holds the chains, and well past it.
INSTANTIATE_TEST_SUITE_P(Table, Sizes,
                         ::testing::Values(0, 100 * 1024, 511 * 1024, 513 * 1024, 5 * 1024 * 1024,
                                           std::size_t(100) * 1024 * 1024));
