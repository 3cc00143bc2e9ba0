/*
 * Checks how Linux errno values become Win32 codes, how those become HRESULTs and which codes have
 * a system text. An errno alone does not always settle the code: the caller's meaning or the state
 * of the path can decide. The numbers are written out, so a changed mapping fails here.
 */
#include <cerrno>
#include <gtest/gtest.h>

#include "platform/error/Win32Error.h"
#include "support/TestEnv.h"

using namespace platform;

TEST(Win32Error, ErrnoTable) {
    struct Case { int err; std::uint32_t code; };
    const Case cases[] = {
        {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {ENOTEMPTY, 145}, {ENOSPC, 112},
        {ENAMETOOLONG, 206}, {EBUSY, 32}, {ETXTBSY, 32}, {EINVAL, 87}, {ENOENT, 2}, {EEXIST, 183},
    };
    for (const auto& c : cases) EXPECT_EQ(win32FromErrno(c.err), c.code) << c.err;
    // The same errno gives 183 by default and 80 when the caller asks for the file form.
    EXPECT_EQ(win32FromErrno(EEXIST, ExistsAs::FileExists), 80u);
}

TEST(Win32Error, MissingFileOrMissingFolderDependsOnTheParent) {
    testenv::TempDir dir;
    EXPECT_EQ(win32FromErrnoAt(ENOENT, dir / "nofile"), 2u);
    EXPECT_EQ(win32FromErrnoAt(ENOENT, dir / "nodir/nofile"), 3u);
    // The parent exists but is a file, which counts as a missing folder: 3, not 2.
    testenv::writeText(dir / "file", "x");
    EXPECT_EQ(win32FromErrnoAt(ENOENT, dir / "file/child"), 3u);
}

TEST(Win32Error, HresultForm) {
    EXPECT_EQ(hresultFromWin32(5), makeHResult(0x80070005u));
    EXPECT_EQ(hresultFromWin32(0), 0);
    EXPECT_EQ(hresultFromWin32(0x80004005u), makeHResult(0x80004005u));  // already a failure
    // Only the low 16 bits are kept: 0x12345 becomes 0x2345 under the prefix 0x8007.
    EXPECT_EQ(hresultFromWin32(0x12345), makeHResult(0x80072345u));
}

TEST(Win32Error, MessageTableHasSystemTextsButNoneForOurOwnCodes) {
    EXPECT_EQ(systemErrorText(2), u"The system cannot find the file specified.");
    EXPECT_EQ(systemErrorText(0x80070005u), u"Access is denied.");
    EXPECT_EQ(systemErrorText(10061), u"No connection could be made because the target machine actively refused it.");
    EXPECT_TRUE(systemErrorText(0x87100014u).empty());
    EXPECT_TRUE(systemErrorText(0x87400001u).empty());
    EXPECT_EQ(systemErrorText(0x80004005u), u"Unspecified error");
    EXPECT_EQ(systemErrorText(0x80004003u), u"Invalid pointer");
    EXPECT_EQ(systemErrorText(0x8007000Eu), u"Not enough storage is available to complete this operation.");
    EXPECT_TRUE(systemErrorText(0x80040111u).empty());
}
