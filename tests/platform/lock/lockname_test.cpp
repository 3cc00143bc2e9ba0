/*
 * Checks how the name of a lock becomes a path: parseLockName takes off the scope prefix,
 * encodeLockName makes the rest fit for a file name, and lockPathComponents cuts long results into
 * folder pieces.
 */
#include <gtest/gtest.h>
#include <set>

#include "platform/lock/LockName.h"

using namespace platform::lock;

// Only one prefix is taken off and its case matters, so "Local\Global\x" and "global\x" are both
// per-user names.
TEST(LockName, PrefixesChooseTheScope) {
    struct Case {
        std::u16string_view name;
        LockScope scope;
        std::u16string_view rest;
    } cases[] = {
        {u"Global\\BRIMVALE_Kavo_Server_Mutex", LockScope::Machine, u"BRIMVALE_Kavo_Server_Mutex"},
        {u"Local\\DVU_Reg_Access_Exclusive_Object", LockScope::User, u"DVU_Reg_Access_Exclusive_Object"},
        {u"BRIMVALE_Duvanel_v2_Mutex", LockScope::User, u"BRIMVALE_Duvanel_v2_Mutex"},
        {u"Local\\Global\\x", LockScope::User, u"Global\\x"},
        {u"global\\x", LockScope::User, u"global\\x"},
        {u"Local\\", LockScope::User, u""},
    };
    for (const auto& c : cases) {
        LockName n = parseLockName(c.name);
        EXPECT_EQ(n.scope, c.scope);
        EXPECT_EQ(n.rest, c.rest);
    }
}

// Escapes are % and two hex digits for each UTF-8 byte. A lone surrogate has no UTF-8 form and
// becomes ~ with its four hex digits; a real ~ is written %7E, so the two cannot meet.
TEST(LockName, EncodingKeepsPlainCharactersAndEscapesTheRest) {
    struct Case {
        std::u16string_view text;
        std::string_view file;
    } cases[] = {
        {u"DVU_TASK_Mutex_Task-1", "DVU_TASK_Mutex_Task-1"},
        {u"a/../b", "a%2F%2E%2E%2Fb"},
        {u"DVU_TASK_Mutex_T/1", "DVU_TASK_Mutex_T%2F1"},
        {u"100%", "100%25"},
        {u"a b\\c", "a%20b%5Cc"},
        {u"\u00e9", "%C3%A9"},
        {u"\u4e2d", "%E4%B8%AD"},
        {u"\U0001F600", "%F0%9F%98%80"},
        {u"x\xD800y", "x~D800y"},
        {u"~", "%7E"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeLockName(c.text), c.file);
}

// Holds near misses such as a name that already looks escaped: its % is escaped again.
TEST(LockName, DifferentNamesNeverShareAFile) {
    const std::u16string names[] = {
        u"a/../b", u"a%2F..%2Fb", u"a%2F%2E%2E%2Fb", u"A/../b", u"x\xD800", u"x\xD801", u"x\xFFFD", u"x~D800",
        u"\u00e9", u"%C3%A9", u".", u"..", u"%2E", u"a+", u"a",
    };
    std::set<std::string> seen;
    for (const auto& n : names) {
        std::string e = encodeLockName(n);
        EXPECT_TRUE(seen.insert(e).second) << e;
        EXPECT_EQ(e.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-%~"),
                  std::string::npos);
    }
}

// A trailing + marks a piece that continues. The encoding does not produce +, so no whole name can
// equal such a folder.
TEST(LockName, LongNamesAreCutIntoFolderPieces) {
    std::u16string longName = u"DVU_TASK_Mutex_" + std::u16string(50, u'\u4e2d');  // 15 + 450 characters
    auto parts = lockPathComponents(longName);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].size(), kLockNamePiece + 1);
    EXPECT_EQ(parts[0].back(), '+');
    EXPECT_EQ(parts[1].back(), '+');
    EXPECT_EQ(parts[2].size(), 15 + 450 - 2 * kLockNamePiece);
    EXPECT_EQ(parts[0].substr(0, kLockNamePiece) + parts[1].substr(0, kLockNamePiece) + parts[2],
              encodeLockName(longName));
    EXPECT_EQ(lockPathComponents(u"short"), std::vector<std::string>{"short"});
}
