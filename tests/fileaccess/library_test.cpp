#include <gtest/gtest.h>
#include <sstream>

#include "support/TestEnv.h"

// The library shows its two classes and nothing else: the file layer linked into it stays
// hidden, so a program's own copy never mixes with the library's.
TEST(DorvikLibrary, ExportsOnlyItsClasses) {
    std::string out;
    ASSERT_EQ(testenv::runProcess("/usr/bin/nm", {"-DC", "--defined-only", testenv::binDir() + "/libDorvik.so"}, {},
                                  &out),
              0);
    std::istringstream lines(out);
    std::string line;
    int classSymbols = 0;
    while (std::getline(lines, line)) {
        bool ours = line.find(" CFileAccess::") != std::string::npos || line.find(" CFolderAccess::") != std::string::npos;
        classSymbols += ours;
        // Template code instantiated for the exported record may show too; nothing else may.
        EXPECT_TRUE(ours || line.find("_DUVA_FILE_ITEM") != std::string::npos) << line;
    }
    EXPECT_GE(classSymbols, 30);
    for (const char* needed : {"CFolderAccess::enumFolder(", "CFolderAccess::destoryList(", "CFolderAccess::releaseItem(",
                               "CFileAccess::copy(", "CFileAccess::cancelCopy()"})
        EXPECT_NE(out.find(needed), std::string::npos) << needed;
}
