// How this PC and its user are named to a server.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

#include "net/LocalNames.h"
#include "platform/text/Utf.h"

namespace {

TEST(LocalNames, TheComputerIsTheFirstLabelOfTheHostName) {
    // A host name of our own, in a namespace of this thread's own.
    std::u16string name;
    HRESULT hr = E_FAIL;
    bool isolated = false;
    std::thread t([&] {
        if (::unshare(CLONE_NEWUTS) != 0) return;
        const char host[] = "pc1.lab.example.org";
        if (::sethostname(host, sizeof host - 1) != 0) return;
        isolated = true;
        hr = getLocalComputerName(name);
    });
    t.join();
    if (!isolated) GTEST_SKIP() << "cannot make a namespace with a host name of its own here";
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(name, u"pc1");
}

TEST(LocalNames, UserIsTheLogonName) {
    passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    LocalNames names;
    ASSERT_EQ(readLocalNames(names), S_OK);
    EXPECT_EQ(names.user, platform::fromUtf8(pw->pw_name));
    EXPECT_FALSE(names.computer.empty());
    EXPECT_EQ(names.computer.find(u'.'), std::u16string::npos);
}

} // namespace
