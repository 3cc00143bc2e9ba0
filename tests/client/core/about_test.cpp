// The about box's logic: the installed version from the machine-wide registry (a text value
// only, bounded), after the version text; where its background bands change.
#include "ClientTestSupport.h"
#include "client/core/AboutModel.h"
#include "client/core/InstalledVersion.h"
#include "common/ProductNames.h"
#include "platform/registry/RegistryKey.h"

using namespace clienttest;
namespace reg = platform::registry;

namespace {

// Runs the about box's logic without a window, on a registry file inside the test's own home. One
// test writes a version through the product's own writer and expects it back in the version line.
// The other leaves one unusable state after another under the client's key, expects `initialize`
// to fail on each, then reads the longest text still accepted.
class AboutTest : public ::testing::Test {
protected:
    testenv::ScopedHome home;
    // Declared after `home`, whose path it needs; members are destroyed in reverse, so this scope
    // ends before the home does.
    testenv::ScopedEnv machine{
        std::map<std::string, std::optional<std::string>>{{"DUVA_HKLM_DB", home.home() + "/etc/registry.db"}}};
    EnglishUiFile texts;

    // Creates the key when it is absent, so the call alone is the whole setup of the "no value"
    // case.
    static reg::RegistryKey productKey() {
        reg::RegistryKey key;
        EXPECT_EQ(reg::RegistryKey::create(reg::Root::LocalMachine, product::kClientRegKey, key), 0u);
        return key;
    }
};

} // namespace

TEST_F(AboutTest, TheVersionLineIsTheVersionTextFollowedByTheInstalledVersion) {
    ASSERT_EQ(writeInstalledVersion(product::kClientRegKey, u"2.0.1.5"), 0u);
    AboutModel about;
    ASSERT_EQ(about.initialize(), S_OK);
    EXPECT_EQ(u8(about.versionLine()), uiText("DLG_ABOUT", "DLG_ABOUT_VER") + "2.0.1.5");
    EXPECT_EQ(u8(about.title()), uiText("DLG_ABOUT", "DLG_ABOUT_TITLE"));
}

TEST_F(AboutTest, AVersionThatIsMissingNoTextOrTooLongCountsAsMissing) {
    struct Case {
        const char* what;
        std::function<void()> setup;
    };
    // The bytes spell "2." in little-endian UTF-16, so it is the value's type that has to rule
    // them out.
    const Case cases[] = {
        {"no key", [] {}},
        {"no value", [] { productKey(); }},
        {"a number", [] { EXPECT_EQ(productKey().setDword(product::kCurrentVersionValue, 2), 0u); }},
        {"bytes", [] { EXPECT_EQ(productKey().setBinary(product::kCurrentVersionValue, {'2', 0, '.', 0}), 0u); }},
        {"longer than the buffer",
         [] { EXPECT_EQ(productKey().setString(product::kCurrentVersionValue, std::u16string(130, u'9')), 0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        productKey().deleteTree(u"");
        reg::RegistryKey root;
        // The `productKey()` call above creates the key if it was gone, so "no key" needs the
        // branch removed from its parent.
        if (reg::RegistryKey::open(reg::Root::LocalMachine, u"Software\\Brimvale", root) == 0)
            root.deleteTree(u"Duvanel");
        c.setup();
        AboutModel about;
        EXPECT_EQ(about.initialize(), E_FAIL);
    }
    // The longest that fits: 129 characters and the closing zero.
    ASSERT_EQ(productKey().setString(product::kCurrentVersionValue, std::u16string(129, u'9')), 0u);
    std::u16string version;
    EXPECT_EQ(readInstalledVersion(version), S_OK);
    EXPECT_EQ(version.size(), 129u);
}
