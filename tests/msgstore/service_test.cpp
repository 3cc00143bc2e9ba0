// The service as the mail library uses it: loaded with dlopen, initialised, logged on to;
// the component lookup that tells whether it is installed; several processes on one profile.
#include <set>
#include <sstream>
#include <thread>

#include "MsgTestUtil.h"
#include "msgstore/api/Components.h"
#include "msgstore/api/MsgStoreLibrary.h"
#include "msgstore/store/Admin.h"
#include "platform/text/Utf.h"

using namespace msgtest;

namespace {

std::string library() { return testenv::binDir() + "/libDuvaMsgStore.so"; }

// While one of these lives, the variable makes MsgStoreLibrary::load pick the library built beside
// the tests, and the home fixture supplies the mail home.
struct Loaded {
    MailHomeFixture home;
    testenv::ScopedEnv lib{{{"DUVA_MSGSTORE_LIBRARY", library()}}};
};

} // namespace

TEST(MsgService, MissingLibraryMeansNoService) {
    testenv::ScopedEnv env{{{"DUVA_MSGSTORE_LIBRARY", testenv::binDir() + "/libNoSuchStore.so"}}};
    std::string err;
    EXPECT_FALSE(msgstore::MsgStoreLibrary::load(&err));
    EXPECT_NE(err.find("libNoSuchStore.so"), std::string::npos) << err;
}

TEST(MsgService, LogonThroughTheEntryPointsNeedsInitialiseAndAProfile) {
    Loaded env;
    std::string err;
    auto lib = msgstore::MsgStoreLibrary::load(&err);
    ASSERT_TRUE(lib) << err;
    IMAPISession* s = nullptr;
    // Logon is tried in three states, each with its own result: not initialised, initialised
    // without a profile, and with one.
    EXPECT_EQ(lib->MAPILogonEx(0, nullptr, nullptr, MAPI_USE_DEFAULT, &s), MAPI_E_NOT_INITIALIZED);
    MAPIINIT_0 init{0, MAPI_MULTITHREAD_NOTIFICATIONS};
    ASSERT_EQ(lib->MAPIInitialize(&init), S_OK);
    EXPECT_EQ(lib->MAPILogonEx(0, nullptr, nullptr, MAPI_USE_DEFAULT | MAPI_PASSWORD_UI, &s), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(s, nullptr);
    // Made through the admin functions and not through lib, so the loaded library has to find the
    // profile by itself.
    ASSERT_EQ(msgstore::admin::createProfile(u"Outlook", true), S_OK);
    ASSERT_EQ(lib->MAPILogonEx(0, nullptr, nullptr, MAPI_USE_DEFAULT | MAPI_PASSWORD_UI, &s), S_OK);
    EXPECT_EQ(s->Logoff(0, MAPI_LOGOFF_UI, 0), S_OK);
    // Logoff ends the session but does not give up the caller's reference.
    s->Release();
    // The fault hook reaches the loaded library.
    lib->MSSetFault(static_cast<ULONG>(FaultKind::Logon), 0, 1, 0);
    // The profile still exists and a logon has just worked, so only the fault set through lib
    // explains this failure.
    EXPECT_EQ(lib->MAPILogonEx(0, nullptr, nullptr, MAPI_USE_DEFAULT, &s), MAPI_E_LOGON_FAILED);
    lib->MAPIUninitialize();

    // Allocation: children go with their parent.
    void* parent = nullptr;
    void* child = nullptr;
    // These calls come after MAPIUninitialize and are expected to work all the same.
    ASSERT_EQ(lib->MAPIAllocateBuffer(16, &parent), S_OK);
    ASSERT_EQ(lib->MAPIAllocateMore(1000, parent, &child), S_OK);
    EXPECT_EQ(lib->MAPIAllocateMore(8, child, &child), MAPI_E_INVALID_PARAMETER);  // only parents take children
    // Frees the child too, so child must be neither freed nor used after this.
    lib->MAPIFreeBuffer(parent);
    IMalloc* m = lib->MAPIGetDefaultMalloc();
    ASSERT_TRUE(m);
    m->Free(m->Alloc(10));
    m->Release();
}

TEST(MsgService, ComponentLookupAnswersFromTheComponentsFile) {
    MailHomeFixture home;
    const std::u16string cat = u"{1E77DE88-BCAB-4C37-B9E5-073AF52DFD7A}";
    std::uint32_t cch = 0;
    // Nothing is registered yet, so the category itself is unknown. Once it is registered, a wrong
    // qualifier gives ERROR_INDEX_ABSENT instead.
    EXPECT_EQ(msgstore::provideQualifiedComponent(cat, u"outlook.exe", msgstore::INSTALLMODE_DEFAULT, nullptr, &cch),
              msgstore::ERROR_UNKNOWN_COMPONENT);
    std::string file = home.home.home() + "/client.bin";
    testenv::writeText(file, "x");
    std::u16string path = platform::fromUtf8(file);
    ASSERT_EQ(msgstore::registerComponent(cat, u"outlook.exe", path, u"16.0.1.2"), S_OK);

    // A null buffer asks for the length alone, and the qualifier matches whatever its case. The
    // length leaves out the NUL, while the size passed in with a buffer must include it. That is
    // why cch is too small below and cch + 1 is enough.
    ASSERT_EQ(msgstore::provideQualifiedComponent(cat, u"OUTLOOK.EXE", msgstore::INSTALLMODE_DEFAULT, nullptr, &cch), 0u);
    EXPECT_EQ(cch, path.size());
    std::u16string buf(cch, u'?');
    std::uint32_t small = cch;  // no room for the NUL
    EXPECT_EQ(msgstore::provideQualifiedComponent(cat, u"outlook.exe", msgstore::INSTALLMODE_EXISTING, buf.data(), &small),
              win32::ERROR_MORE_DATA);
    buf.resize(cch + 1);
    std::uint32_t room = cch + 1;
    ASSERT_EQ(msgstore::provideQualifiedComponent(cat, u"outlook.exe", msgstore::INSTALLMODE_EXISTING, buf.data(), &room),
              0u);
    // Goes through c_str because buf is one character longer than path and would never compare
    // equal.
    EXPECT_EQ(std::u16string(buf.c_str()), path);
    EXPECT_EQ(msgstore::provideQualifiedComponent(cat, u"outlook.x64.exe", msgstore::INSTALLMODE_DEFAULT, nullptr, &cch),
              msgstore::ERROR_INDEX_ABSENT);

    char16_t version[260];
    std::uint32_t vlen = 260;
    ASSERT_EQ(msgstore::getFileVersion(path, version, &vlen), 0u);
    // The file holds just an x, so the version can only come from the registration.
    EXPECT_EQ(std::u16string(version), u"16.0.1.2");
    std::string other = home.home.home() + "/other.bin";
    testenv::writeText(other, "y");
    // A file that exists but was not registered gives a different error from one that is gone.
    EXPECT_EQ(msgstore::getFileVersion(platform::fromUtf8(other), version, &vlen), msgstore::ERROR_FILE_INVALID);

    testenv::removeTree(file);
    // The registration is still there, so the lookup has to check the disk as well.
    EXPECT_EQ(msgstore::provideQualifiedComponent(cat, u"outlook.exe", msgstore::INSTALLMODE_DEFAULT, nullptr, &cch),
              win32::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(msgstore::getFileVersion(path, version, &vlen), win32::ERROR_FILE_NOT_FOUND);
}

TEST(MsgService, TwoProcessesWritingOneProfileLoseNothing) {
    Loaded env;
    ASSERT_EQ(msgstore::admin::createProfile(u"Outlook", true), S_OK);
    ASSERT_EQ(msgstore::admin::createStore(u"Outlook", u"Personal Folders", false, nullptr), S_OK);
    const int perProcess = 40;
    std::string outA, outB;
    int rcA = -1, rcB = -1;
    std::string writer = testenv::binDir() + "/msgstore_test_writer";
    // Each thread only starts a writer process and waits for it, so the contention is between
    // processes. The threads fill separate variables, which are read after both joins.
    std::thread a([&] { rcA = testenv::runProcess(writer, {std::to_string(perProcess), "a"}, {}, &outA); });
    std::thread b([&] { rcB = testenv::runProcess(writer, {std::to_string(perProcess), "b"}, {}, &outB); });
    a.join();
    b.join();
    ASSERT_EQ(rcA, 0);
    ASSERT_EQ(rcB, 0);
    // A set drops duplicates, so the count reaches 80 only if no two saves printed the same id.
    std::set<std::string> ids;
    std::istringstream all(outA + outB);
    for (std::string line; std::getline(all, line);) ids.insert(line);
    EXPECT_EQ(ids.size(), 2u * perProcess);  // every save got its own entry id

    std::string listing;
    // A third process lists the folder after both writers have ended, so it sees what they left in
    // the profile and not their memory.
    ASSERT_EQ(testenv::runProcess(testenv::binDir() + "/duvamsg", {"list", "Outlook", "Personal Folders\\Inbox"}, {},
                                  &listing),
              0);
    // The line end belongs to the search text: without it a-1 would also be found in a-10.
    for (int i = 0; i < perProcess; ++i)
        for (const char* t : {"a-", "b-"})
            EXPECT_NE(listing.find(std::string(t) + std::to_string(i) + "\n"), std::string::npos) << t << i;
}
