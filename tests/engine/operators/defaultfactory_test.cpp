// The data access the process gives a task: local files, the remote file access for transfer
// type 2, and the remote-capable mail access for every mail task.
#include <gtest/gtest.h>

#include "common/records/TaskData.h"
#include "dataio/Dorvik.h"
#include "dataio/remote/P2PDorvik.h"
#include "dataio/remote/P2PMevro.h"
#include "engine/operators/DataAccessFactory.h"
#include "mailstore/Mapi.h"
#include "net/ConnectionManager.h"
#include "support/TestEnv.h"

namespace {

// Asks the process's default factory for file and mail access and checks which class comes back,
// and which error a bad request gives. Members are built in declaration order, so the home folder
// exists before mailEnv derives the mail path from it. TearDown calls cleanupMapiInstance while
// that environment is still in place, because members are destroyed only after it.
class DefaultFactory : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    testenv::ScopedEnv mailEnv{std::map<std::string, std::optional<std::string>>{
        {"DUVA_MAIL_HOME", home.home() + "/mail"},
        {"DUVA_MSGSTORE_LIBRARY", testenv::binDir() + "/libDuvaMsgStore.so"},
        {"DUVA_MSGSTORE_FAULTS", std::nullopt}}};
    CConnectionManager connection;
    IDataAccessFactory& factory = IDataAccessFactory::processDefault();

    void TearDown() override {
        CMAPI last;
        last.cleanupMapiInstance();
    }
};

TEST_F(DefaultFactory, FileTasksGetLocalOrRemoteFileAccessByTransferType) {
    std::unique_ptr<CDataIO> access;
    ASSERT_EQ(factory.createFileAccess(TRANSFER_TYPE_LOCAL, &connection, access), S_OK);
    EXPECT_NE(dynamic_cast<CDorvik*>(access.get()), nullptr);
    ASSERT_EQ(factory.createFileAccess(TRANSFER_TYPE_REMOTE, &connection, access), S_OK);
    EXPECT_NE(dynamic_cast<CP2PDorvik*>(access.get()), nullptr);
    // Emptied first, so that the null check after the refused call cannot be upset by the remote
    // access left from the call before.
    access.reset();
    EXPECT_EQ(factory.createFileAccess(TRANSFER_TYPE_REMOTE, nullptr, access), E_POINTER);
    EXPECT_EQ(access, nullptr);
    // 3 is neither of the two transfer types and is refused even with a valid connection.
    EXPECT_EQ(factory.createFileAccess(3, &connection, access), E_FAIL);
}

TEST_F(DefaultFactory, MailTasksGetTheRemoteCapableMailAccess) {
    std::string out, err;
    // The profile is made before the factory is asked; a failed tool run ends the test here
    // instead of showing up as a mail error.
    ASSERT_EQ(testenv::runProcess(testenv::binDir() + "/duvamsg", {"create-profile", "Outlook"}, {}, &out, &err), 0);
    std::unique_ptr<CDataIO> access;
    ASSERT_EQ(factory.createMailAccess(&connection, access), S_OK);
    ASSERT_NE(dynamic_cast<CP2PMevro*>(access.get()), nullptr);
    EXPECT_EQ(access->pathSeparator(), u'\\');
    access.reset();
    EXPECT_EQ(factory.createMailAccess(nullptr, access), E_POINTER);
}

} // namespace
