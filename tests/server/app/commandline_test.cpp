// The server's command line: switches in any letter case, the value after "/lang" examined too.
#include <gtest/gtest.h>

#include "server/app/ServerCommandLine.h"

namespace {

struct Row {
    std::vector<std::u16string> args;
    std::u16string uiFile;
    bool startedAtLogon;
    bool headless;
};

class CommandLine : public ::testing::TestWithParam<Row> {};

TEST_P(CommandLine, Parses) {
    const Row& row = GetParam();
    const ServerCommandLine line = ServerCommandLine::parse(row.args);
    EXPECT_EQ(line.uiFile, row.uiFile);
    EXPECT_EQ(line.startedAtLogon, row.startedAtLogon);
    EXPECT_EQ(line.headless, row.headless);
}

INSTANTIATE_TEST_SUITE_P(
    Server, CommandLine,
    ::testing::Values(Row{{}, u"", false, false},
                      Row{{u"/headless"}, u"", false, true},
                      Row{{u"/HEADLESS", u"/Lang", u"DEU"}, u"UIStrings/DEU.ini", false, true},
                      Row{{u"/lang", u"DEU", u"/LANG", u"FRA"}, u"UIStrings/FRA.ini", false, false},
                      // The value after "/lang" is looked at as a switch too.
                      Row{{u"/lang", u"/a"}, u"UIStrings//a.ini", true, false},
                      Row{{u"/A", u"/HeadLess"}, u"", true, true},
                      // "/lang" as the last argument names nothing.
                      Row{{u"/headless", u"/lang"}, u"", false, true},
                      Row{{u"/lang", std::u16string(50, u'x')}, u"", false, false},
                      Row{{u"headless", u"-headless", u"/a2"}, u"", false, false}));

} // namespace
