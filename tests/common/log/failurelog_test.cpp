// The failure helpers every layer logs through: the line each writes and the code each gives.
#include <gtest/gtest.h>

#include <string>

#include "common/ResultCodes.h"
#include "common/log/DebugLog.h"
#include "support/TestEnv.h"

namespace {

// Without a LogSettings.ini beside the program, lines go to the debugger channel; the test
// points that channel at a file of its own.
class FailureLog : public ::testing::Test {
protected:
    testenv::TempDir dir;
    std::string sink = dir / "debugger.txt";
    testenv::ScopedEnv env{{{"DUVA_DEBUGGER_OUTPUT", sink}}};

    std::string taken() {
        std::string text = testenv::exists(sink) ? testenv::readText(sink) : std::string();
        testenv::writeText(sink, "");
        return text;
    }
    static std::string line(int at, const char* method, const char* code) {
        return "failurelog_test.cpp(" + std::to_string(at) + "):  [ERR]" + method + ": Error Code: " + code + "\n";
    }
};

// Gives `after` when `first` is no failure, so the test sees whether the helper returned. Here and
// below, a helper shares its line with the `__LINE__` that says which line it must write.
HRESULT passOn(HRESULT first, HRESULT after, int& at) {
    at = __LINE__; RETURN_IF_FAILED(u" (CProbe::passOn)", first);
    return after;
}

} // namespace

TEST_F(FailureLog, EachHelperWritesTheOneFailureLineAndGivesTheCode) {
    int at = __LINE__; HRESULT hr = LOG_FAILED(u" (CProbe::failed)", E_FAIL);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(taken(), line(at, " (CProbe::failed)", "80004005"));

    // A success code written as a failure line keeps its value: code 0 reads "0".
    at = __LINE__; hr = LOG_FAILED(u" (CProbe::kept)", S_OK);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(taken(), line(at, " (CProbe::kept)", "0"));

    at = __LINE__; hr = LOG_IF_FAILED(u" (CProbe::ifFailed)", E_TASK_DELETE_FILE);
    EXPECT_EQ(hr, E_TASK_DELETE_FILE);
    EXPECT_EQ(taken(), line(at, " (CProbe::ifFailed)", "87200002"));

    hr = LOG_IF_FAILED(u" (CProbe::ifFailed)", S_FALSE);
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(taken(), "");
}

TEST_F(FailureLog, ReturnIfFailedReturnsAFailureAndGoesOnAfterASuccess) {
    int at = 0;
    EXPECT_EQ(passOn(E_POINTER, S_OK, at), E_POINTER);
    EXPECT_EQ(taken(), line(at, " (CProbe::passOn)", "80004003"));

    EXPECT_EQ(passOn(S_FALSE, E_ABORT, at), E_ABORT);
    EXPECT_EQ(taken(), "");
}
