/*
 * Checks the path functions, which work on UTF-16 strings with forward slashes. The cases go from
 * cutting and joining paths, through containment, to the filters that accept or refuse a name and
 * the normalizer that rewrites an absolute path. The calls share no state, and none needs the
 * named files to exist.
 */
#include <gtest/gtest.h>

#include "platform/path/Path.h"

using namespace platform;

TEST(Path, SplitAndJoinTable) {
    EXPECT_EQ(path::join(u"/a", u"b"), u"/a/b");
    EXPECT_EQ(path::join(u"/a/", u"/b"), u"/a/b");
    EXPECT_EQ(path::join(u"/", u"b"), u"/b");
    EXPECT_EQ(path::join(u"", u"b"), u"b");
    EXPECT_EQ(path::parent(u"/a/b"), u"/a");
    EXPECT_EQ(path::parent(u"/a/b/"), u"/a");
    EXPECT_EQ(path::parent(u"/a"), u"/");
    EXPECT_EQ(path::parent(u"a"), u"");
    EXPECT_EQ(path::name(u"/a/b.txt"), u"b.txt");
    EXPECT_EQ(path::name(u"/"), u"");
    // Only the last dot of the last component counts, and a dot that starts the name does not
    // begin an extension.
    EXPECT_EQ(path::extension(u"/a/b.tar.gz"), u".gz");
    EXPECT_EQ(path::extension(u"/a/.bashrc"), u"");
    EXPECT_EQ(path::extension(u"/a.d/b"), u"");
    EXPECT_EQ(path::split(u"/a//b/"), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST(Path, ContainmentIsByWholeComponents) {
    EXPECT_TRUE(path::isInside(u"/a/b/c", u"/a/b"));
    EXPECT_TRUE(path::isInside(u"/a/b", u"/a/b/"));
    // The text /a/bc does begin with /a/b, but its second component is bc, not b; a plain prefix
    // test would accept it.
    EXPECT_FALSE(path::isInside(u"/a/bc", u"/a/b"));
    EXPECT_FALSE(path::isInside(u"/A/b", u"/a"));  // names compare exactly
    EXPECT_TRUE(path::isInside(u"/x", u"/"));
    std::u16string rel;
    EXPECT_TRUE(path::relative(u"/srv/share/d/f.txt", u"/srv/share", rel));
    EXPECT_EQ(rel, u"d/f.txt");
    EXPECT_FALSE(path::relative(u"/srv/shared", u"/srv/share", rel));
}

TEST(Path, SafeRelativeNames) {
    for (const char16_t* ok : {u"a", u"a/b", u"a.b/..c", u"...", u".hidden"})
        EXPECT_TRUE(path::isSafeRelative(ok)) << std::u16string(ok).size();
    // The explicit length 3 keeps the embedded null in the string; built from a pointer alone it
    // would end at a and pass.
    for (std::u16string bad : {std::u16string(u""), std::u16string(u"/a"), std::u16string(u"a//b"),
                               std::u16string(u"a/./b"), std::u16string(u"../a"), std::u16string(u"a/.."),
                               std::u16string(u"a/", 2), std::u16string(u"a\0b", 3)})
        EXPECT_FALSE(path::isSafeRelative(bad));
    EXPECT_TRUE(path::isPlainName(u"report.txt"));
    EXPECT_FALSE(path::isPlainName(u"a/b"));
    EXPECT_FALSE(path::isPlainName(u".."));
}

TEST(Path, NormalizeByTheTextAlone) {
    // A .. removes the component before it, but at the root there is none, so /../a gives /a.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"/a/b", u"/a/b"},       {u"/a//b/", u"/a/b"},   {u"/a/./b/.", u"/a/b"},
        {u"/a/b/../c", u"/a/c"},  {u"/../a", u"/a"},      {u"/", u"/"},
        {u"//", u"/"},            {u"/a/..", u"/"},       {u"/a b/ c", u"/a b/ c"},
    };
    for (const auto& [in, expected] : cases) {
        std::u16string out;
        ASSERT_TRUE(path::normalize(in, out)) << std::u16string(in).size();
        EXPECT_EQ(out, expected);
    }
    std::u16string out = u"kept";
    EXPECT_FALSE(path::normalize(u"a/b", out));
    EXPECT_FALSE(path::normalize(u"", out));
    EXPECT_EQ(out, u"kept");
}
