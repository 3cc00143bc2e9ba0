/*
 * Checks two pure helpers for keyboard use: the table that turns a key, a dialog's rule and the
 * focus into an action, and the parser for "&" marks in captions.
 */
#include <gtest/gtest.h>

#include "ui/core/KeyTable.h"
#include "ui/core/Mnemonic.h"

TEST(KeyTable, ReturnEscAndCtrlBreakByRuleAndFocus) {
    struct Case {
        KeyRule rule;
        DialogKey key;
        bool onButton;
        KeyAction expected;
    } cases[] = {
        {KeyRule::Swallow, DialogKey::Return, false, KeyAction::Swallow},
        {KeyRule::Swallow, DialogKey::Return, true, KeyAction::PressFocused},
        {KeyRule::Swallow, DialogKey::Escape, false, KeyAction::Swallow},
        {KeyRule::Swallow, DialogKey::Escape, true, KeyAction::Swallow},
        {KeyRule::Swallow, DialogKey::CtrlBreak, false, KeyAction::Swallow},
        {KeyRule::Swallow, DialogKey::Space, true, KeyAction::Pass},
        {KeyRule::Standard, DialogKey::Return, false, KeyAction::PressDefault},
        {KeyRule::Standard, DialogKey::Return, true, KeyAction::PressFocused},
        {KeyRule::Standard, DialogKey::Escape, true, KeyAction::Cancel},
        {KeyRule::Standard, DialogKey::CtrlBreak, false, KeyAction::Cancel},
        {KeyRule::Standard, DialogKey::Other, false, KeyAction::Pass},
    };
    // The rule, key and focus are printed on failure, as the cases carry no names.
    for (const Case& c : cases)
        EXPECT_EQ(dialogKeyAction(c.rule, c.key, c.onButton), c.expected)
            << static_cast<int>(c.rule) << " " << static_cast<int>(c.key) << " " << c.onButton;
}

TEST(Mnemonic, MarksEscapesAndSharedKeys) {
    Mnemonic m = parseMnemonic(u"&Start");
    EXPECT_EQ(m.display, u"Start");
    EXPECT_EQ(m.underline, 0);
    EXPECT_EQ(m.key, u'S');
    Mnemonic amp = parseMnemonic(u"Save && E&xit");
    EXPECT_EQ(amp.display, u"Save & Exit");
    // The index counts in the displayed text, after "&&" has become one character and the mark is
    // gone: the x of "Save & Exit" is at 8.
    EXPECT_EQ(amp.underline, 8);
    EXPECT_EQ(amp.key, u'X');
    Mnemonic none = parseMnemonic(u"Tom & Jerry&");
    EXPECT_EQ(none.display, u"Tom  Jerry&");  // "& " marks the blank, which is no key
    EXPECT_EQ(none.key, u' ');
    // Zero stands for a caption without a key.
    EXPECT_EQ(parseMnemonic(u"plain").key, 0);

    EXPECT_TRUE(sharedMnemonics({u"&OK", u"&Cancel", u"&Help"}).empty());
    // Case is ignored and a shared key is listed once, in upper case: three captions claim S, but
    // it appears a single time.
    EXPECT_EQ(sharedMnemonics({u"&Start", u"&stop", u"&Help", u"&Save", u"&hide"}), (std::vector<char16_t>{u'S', u'H'}));
}
