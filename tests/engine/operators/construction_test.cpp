// Building an operator: what it needs, what it reads, and how it fails.
#include <cstdlib>

#include "OperatorFixture.h"
#include "engine/uistrings/IniFileMgr.h"
#include "platform/text/Utf.h"

using namespace optest;

namespace {

// Turns an HRESULT thrown by build into a return value; S_OK means that nothing was thrown. An
// exception of another type passes through and fails the test.
HRESULT thrownBy(const std::function<void()>& build) {
    try {
        build();
    } catch (HRESULT hr) {
        return hr;
    }
    return S_OK;
}

// Its code differs from the E_FAIL of the other failures, so the test can tell that the
// constructor passes the factory's own code on.
class FailingFactory : public IDataAccessFactory {
public:
    HRESULT createFileAccess(std::uint32_t, CConnectionManager*, std::unique_ptr<CDataIO>&) override { return E_OUTOFMEMORY; }
};

} // namespace

TEST(FileTaskOperator, ConstructionFailuresThrowTheirCode) {
    FakeFactory fake;
    LabelTable labels;
    EXPECT_EQ(thrownBy([&] { CFileTaskOperator(nullptr, 1, nullptr, nullptr, {&fake, &labels}); }), E_POINTER);

    // The default data access knows transfer types 1 and 2 only.
    for (std::uint32_t transferType : {0u, 3u, 0xFFFFFFFFu})
        EXPECT_EQ(thrownBy([&] { CFileTaskOperator(someWindow(), transferType, nullptr, nullptr, {nullptr, &labels}); }),
                  E_FAIL)
            << transferType;

    FailingFactory failing;
    EXPECT_EQ(thrownBy([&] { CFileTaskOperator(someWindow(), 1, nullptr, nullptr, {&failing, &labels}); }),
              E_OUTOFMEMORY);

    // The first label that cannot be read ends the construction.
    labels.values.erase(u"LOG_SYNC_CREATE2");
    EXPECT_EQ(thrownBy([&] { CFileTaskOperator(someWindow(), 1, nullptr, nullptr, {&fake, &labels}); }), E_FAIL);
    // The table notes a key before looking it up, so the missing one is the last entry. The list
    // gathers reads from all constructions in this test, so it also shows that the earlier ones
    // failed before reading a label.
    EXPECT_EQ(labels.reads, (std::vector<std::u16string>{u"LOG_SYNC_CREATE1", u"LOG_SYNC_DELETE1", u"LOG_SYNC_SUCCESS",
                                                          u"LOG_SYNC_FAILED", u"LOG_SYNC_CREATE2"}));
}

TEST(FileTaskOperator, LabelsComeFromTheLogSectionOfTheUiStringFile) {
    const char* source = std::getenv("DUVA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // The string manager is a shared instance and must be loaded before the operator is built,
    // because the constructor already reads the labels.
    ASSERT_EQ(CIniFileMgr::getInstance()->initialize(platform::fromUtf8(std::string(source) + "/src/engine/uistrings/ENG.ini")),
              S_OK);
    FakeFactory fake;
    // With a null string source the operator takes its labels from the manager loaded above.
    CFileTaskOperator op(someWindow(), 1, nullptr, nullptr, {&fake, nullptr});
    EXPECT_EQ(op.successLabel(), u"Successful");
    EXPECT_EQ(op.failedLabel(), u"Failed");
    EXPECT_EQ(op.createItemLabel(), u"Create File");
    EXPECT_EQ(op.createFolderLabel(), u"Create Directory");
    EXPECT_EQ(op.deleteItemLabel(), u"Delete File");
    EXPECT_EQ(op.deleteFolderLabel(), u"Delete Directory");
    EXPECT_EQ(op.overwriteLabel(), u"Overwrite File");
}

TEST(FileTaskOperator, StopCancelsListingAndCopy) {
    FakeFactory fake;
    LabelTable labels;
    CFileTaskOperator op(someWindow(), 1, nullptr, nullptr, {&fake, &labels});
    EXPECT_EQ(op.stop(), S_OK);
    // The operator owns the fake, so last may be used only while op is alive.
    EXPECT_EQ(fake.last->cancelEnums, 1);
    EXPECT_EQ(fake.last->cancelCopies, 1);
}
