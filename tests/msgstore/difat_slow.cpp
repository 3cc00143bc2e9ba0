// A message file above the size where 4096-byte sectors need DIFAT sectors (about 436 MiB).
// Labelled slow: scripts/test.sh leaves it out; run it with ctest -L slow. msgconvert is left
// out here: its compound-file reader takes the header's FAT list to fill the whole first
// 4096-byte sector, so it cannot read any file that has DIFAT sectors.
#include "SizeRoundTrip.h"

using namespace msgtest;

TEST(SlowSizes, AttachmentAboveTheDifatThresholdComesBackWhole) {
    MailHomeFixture home;
    toolRun({"create-profile", "Outlook"});
    toolRun({"create-store", "Outlook", "Personal Folders"});
    roundTripAttachment(home.home.home(), std::size_t(450) * 1024 * 1024, false);
}
