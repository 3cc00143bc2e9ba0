// Files and folders whose source's permissions are not known (they came over the wire): a file
// that replaces another takes its mode, a new one no more than its folder gives, a new folder no
// more than the folder it is made in, each less the umask, which is read without being changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/FileOps.h"
#include "platform/fs/PendingFile.h"
#include "platform/fs/RootFolder.h"
#include "platform/text/Utf.h"
#include "support/RunOutcome.h"
#include "support/TestEnv.h"
#include "support/Umask.h"

using platform::fs::PendingFile;
using testenv::Umask;

namespace {

// Receives "body" as `name` of the folder, the way a transfer does.
HRESULT receive(const std::string& folder, const std::string& name, bool replace = true) {
    platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    PendingFile file;
    HRESULT hr = file.createInheritingAt(fd.get(), platform::fromUtf8(name), replace);
    if (SUCCEEDED(hr)) {
        // Its owner's alone while it is written.
        struct stat st{};
        EXPECT_EQ(::fstat(file.fd(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << "open to others while written";
        hr = file.write("body", 4);
    }
    return SUCCEEDED(hr) ? file.commit({replace, {}}) : hr;
}

struct Case {
    mode_t folder;
    mode_t mask;
    mode_t newFile;
    mode_t newFolder;
};

} // namespace

TEST(Inherited, NewFilesAndFoldersAreOpenToNoMoreThanTheirFolderLessTheUmask) {
    const Case cases[] = {
        {0755, 022, 0644, 0755}, {0770, 0, 0660, 0770}, {0700, 077, 0600, 0700},
        {0777, 027, 0640, 0750}, {0750, 0, 0640, 0750}, {0555, 0, 0444, 0755},
    };
    for (const Case& c : cases) {
        testenv::TempDir box;
        const std::string folder = box / "in";
        testenv::makeDirs(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
        SCOPED_TRACE("folder " + std::to_string(c.folder) + " umask " + std::to_string(c.mask));
        const Umask mask(c.mask);
        ASSERT_EQ(receive(folder, "new.sh"), S_OK);
        EXPECT_EQ(testenv::modeOf(folder + "/new.sh"), c.newFile);
        EXPECT_EQ(testenv::readText(folder + "/new.sh"), "body");
        // A numbered copy beside a taken name is new as well.
        ASSERT_EQ(receive(folder, "other", false), S_OK);
        EXPECT_EQ(testenv::modeOf(folder + "/other"), c.newFile);

        platform::fs::RootFolder root;
        ASSERT_EQ(platform::fs::RootFolder::open(platform::fromUtf8(folder), root), S_OK);
        ASSERT_EQ(platform::fs::createPathLikeParents(root, u"a/b"), S_OK);
        EXPECT_EQ(testenv::modeOf(folder + "/a"), c.newFolder);
        EXPECT_EQ(testenv::modeOf(folder + "/a/b"), c.newFolder);
    }
}

TEST(Inherited, AReplacedFileKeepsItsOwnModeExecuteBitsIncluded) {
    const Umask mask(077);
    for (mode_t m : {0600, 0640, 0700, 0755, 0775}) {
        testenv::TempDir box;
        testenv::writeText(box / "old.sh", "old");
        ASSERT_EQ(::chmod((box / "old.sh").c_str(), m), 0);
        ASSERT_EQ(::chmod(box.path().c_str(), 0777), 0);
        ASSERT_EQ(receive(box.path(), "old.sh"), S_OK);
        EXPECT_EQ(testenv::modeOf(box / "old.sh"), m);
        EXPECT_EQ(testenv::readText(box / "old.sh"), "body");
    }
}
